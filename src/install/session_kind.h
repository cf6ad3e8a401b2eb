#pragma once
// How the installed system greets its user: an X11 session (started by the display manager, or
// by the login shell when there is none) or a text console.
namespace qv {

enum class SessionKind { Graphical, Text };

}  // namespace qv
