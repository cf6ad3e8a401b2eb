#pragma once
// What the copy of the live /etc leaves out, in one list that the copy and the dry run read. Each
// pattern is rsync's, anchored at /etc by its leading "/": etc/pam.d/passwd is PAM's and comes
// along, etc/passwd does not.
#include <string>
#include <vector>

namespace qv {

struct EtcLeftOut {
  const char* pattern;
  const char* why;  // the class of file, as the dry run names it
};

inline constexpr EtcLeftOut kEtcLeftOut[] = {
    // Written from templates later.
    {"/passwd", "accounts"},
    {"/shadow", "accounts"},
    {"/group", "accounts"},
    {"/hostname", "host name"},
    {"/hosts", "host name"},
    // Written by nobody: they, and the "-" backups, would carry the live accounts and hashes.
    {"/gshadow", "accounts"},
    {"/subuid", "accounts"},
    {"/subgid", "accounts"},
    {"/passwd-", "accounts"},
    {"/shadow-", "accounts"},
    {"/group-", "accounts"},
    {"/gshadow-", "accounts"},
    {"/subuid-", "accounts"},
    {"/subgid-", "accounts"},
    {"/security/opasswd", "accounts"},
    // The live session's rights (a password-less rule is common on live media); the installer
    // writes its own sudo rule.
    {"/sudoers", "rights"},
    {"/sudoers.d/", "rights"},
    {"/doas.conf", "rights"},
    {"/polkit-1/rules.d/*", "rights"},
    {"/polkit-1/localauthority/*/*.pkla", "rights"},
    // Keys and identifiers a package makes once per machine: every system installed from the
    // same medium would share them. The installed system makes its own on its first boot.
    {"/machine-id", "machine keys"},
    {"/ssh/ssh_host_*", "machine keys"},
    {"/dropbear/dropbear_*_host_key", "machine keys"},
    {"/dropbear/initramfs/dropbear_*_host_key", "machine keys"},
    {"/dropbear-initramfs/dropbear_*_host_key", "machine keys"},
    {"/ssl/private/ssl-cert-snakeoil.key", "machine keys"},
    {"/ssl/certs/ssl-cert-snakeoil.pem", "machine keys"},
    {"/brlapi.key", "machine keys"},
    // The live session's network secrets.
    {"/NetworkManager/system-connections/*", "network secrets"},
    {"/wpa_supplicant.conf", "network secrets"},
    {"/wpa_supplicant/wpa_supplicant*.conf", "network secrets"},
    // The live medium's own machine: the installed one writes its X configuration at every start
    // of the display manager, and gets the display manager's default configuration.
    {"/X11/xorg.conf.d/10-quenvora.conf", "live configuration"},
    {"/qvrdm/config.toml", "live configuration"},
};

// rsync's arguments for the list, in its order: "--exclude=/passwd", ...
std::vector<std::string> etc_copy_excludes();

// The list as the dry run prints it: one line per class, "  machine keys: ssh/ssh_host_*, ...".
std::string etc_left_out_text();

}  // namespace qv
