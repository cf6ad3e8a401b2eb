#pragma once
// The one list of templates the engine renders, with when each is needed. The steps name their
// templates through it, and the callers check the templates directory against it before a disk is
// touched, so a mistyped templates directory fails before anything is wiped.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "install/session_kind.h"
#include "sys/host.h"

namespace qv {

enum class TemplateId {
  EtcProfile,
  EtcFstab,
  EtcHostname,
  EtcHosts,
  EtcLocale,
  EtcVconsole,
  XorgKeyboard,
  EtcPasswd,
  EtcGroup,
  EtcShadow,
  EtcNsswitch,
  BashProfile,
  BashProfileStartx,
  Xinitrc,
  OpenboxMenu,
  OpenboxAutostart,
  Tint2rc,
  Picom,
  RunitStage1,
  RunitStage2,
  RunitStage3,
  GettyRun,
  QvrdmRun,
  GenerateXorgConf,
  QvrdmPam,
  QvrdmConfig,
  InitramfsInit,
  GrubCfg,
};

enum class TemplateNeed {
  Always,
  Graphical,              // a graphical session, however it starts
  LoginStartsX,           // a graphical session that the login shell starts (no display manager)
  DisplayManager,         // a graphical session started by the display manager
  DisplayManagerDefault,  // the same, while the system has no display manager configuration yet
};

struct TemplateFile {
  TemplateId id;
  const char* name;
  TemplateNeed need;
};

// In the order the pipeline uses them; row i is TemplateId i.
inline constexpr TemplateFile kTemplateFiles[] = {
    {TemplateId::EtcProfile, "etc-profile.conf", TemplateNeed::Always},
    {TemplateId::EtcFstab, "etc-fstab.conf", TemplateNeed::Always},
    {TemplateId::EtcHostname, "etc-hostname.conf", TemplateNeed::Always},
    {TemplateId::EtcHosts, "etc-hosts.conf", TemplateNeed::Always},
    {TemplateId::EtcLocale, "etc-locale.conf", TemplateNeed::Always},
    {TemplateId::EtcVconsole, "etc-vconsole.conf", TemplateNeed::Always},
    {TemplateId::XorgKeyboard, "xorg-keyboard.conf", TemplateNeed::Always},
    {TemplateId::EtcPasswd, "etc-passwd.conf", TemplateNeed::Always},
    {TemplateId::EtcGroup, "etc-group.conf", TemplateNeed::Always},
    {TemplateId::EtcShadow, "etc-shadow.conf", TemplateNeed::Always},
    {TemplateId::EtcNsswitch, "etc-nsswitch.conf", TemplateNeed::Always},
    {TemplateId::BashProfile, "bash-profile.conf", TemplateNeed::Always},
    {TemplateId::BashProfileStartx, "bash-profile-startx.conf", TemplateNeed::LoginStartsX},
    {TemplateId::Xinitrc, "xinitrc.sh", TemplateNeed::Always},
    {TemplateId::OpenboxMenu, "openbox-menu.xml", TemplateNeed::Always},
    {TemplateId::OpenboxAutostart, "openbox-autostart.sh", TemplateNeed::Always},
    {TemplateId::Tint2rc, "tint2rc", TemplateNeed::Always},
    {TemplateId::Picom, "picom.conf", TemplateNeed::Always},
    {TemplateId::RunitStage1, "runit-stage1.sh", TemplateNeed::Always},
    {TemplateId::RunitStage2, "runit-stage2.sh", TemplateNeed::Always},
    {TemplateId::RunitStage3, "runit-stage3.sh", TemplateNeed::Always},
    {TemplateId::GettyRun, "getty-run.sh", TemplateNeed::Always},
    {TemplateId::QvrdmRun, "qvrdm-run.sh", TemplateNeed::DisplayManager},
    {TemplateId::GenerateXorgConf, "generate-xorg-conf.sh", TemplateNeed::Graphical},
    {TemplateId::QvrdmPam, "qvrdm-pam.conf", TemplateNeed::DisplayManager},
    {TemplateId::QvrdmConfig, "qvrdm-config.toml", TemplateNeed::DisplayManagerDefault},
    {TemplateId::InitramfsInit, "initramfs-init.sh", TemplateNeed::Always},
    {TemplateId::GrubCfg, "grub-cfg.conf", TemplateNeed::Always},
};

constexpr bool template_rows_in_id_order() {
  for (std::size_t i = 0; i < std::size(kTemplateFiles); ++i)
    if (static_cast<std::size_t>(kTemplateFiles[i].id) != i) return false;
  return static_cast<std::size_t>(TemplateId::GrubCfg) + 1 == std::size(kTemplateFiles);
}
static_assert(template_rows_in_id_order(), "one row per template, in the order of TemplateId");

// The file name of a template in the templates directory.
constexpr const char* template_name(TemplateId id) {
  return kTemplateFiles[static_cast<std::size_t>(id)].name;
}

// What decides which of the conditional templates a run renders.
struct TemplateNeeds {
  bool graphical = true;
  bool display_manager = false;         // usr/bin/qvrdm comes with the system
  bool display_manager_config = false;  // etc/qvrdm/config.toml comes with it too
};

// The needs of a run with this session on this live system: the target gets the live /usr and
// /etc, so what the engine will find there is what the live system has now.
TemplateNeeds live_template_needs(SessionKind session, const Host& live);

// The names of the templates a run with these needs renders, in the pipeline's order.
std::vector<std::string_view> templates_needed(const TemplateNeeds& needs);

// Every template a run with these needs renders can be read from dir as UTF-8 text. Errors:
// "Templates directory not found: {dir}", or read_template's "Failed to read template {path}:
// {reason}" for the first that cannot.
std::expected<void, std::string> check_templates(const std::string& dir,
                                                 const TemplateNeeds& needs);

}  // namespace qv
