#!/bin/sh
# runit stage 2: supervise every service below /etc/sv for as long as the system runs.
# runsvdir starts one runsv per service directory and picks up directories added later.

PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

exec env - PATH="$PATH" runsvdir -P /etc/sv 'log: ..........................................................................................................................................'
