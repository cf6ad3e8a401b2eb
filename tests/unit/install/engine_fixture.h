#pragma once
// A whole engine run without touching the machine: the live system and the target are temporary
// directories, programs go to a recording fake runner, and templates are small test texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "install/engine.h"
#include "install/step_context.h"
#include "support/fake_runner.h"
#include "support/file_checks.h"
#include "support/log_capture.h"
#include "support/newc_archive.h"
#include "support/sample_config.h"
#include "support/temp_dir.h"

namespace qv::testing {

// The fake runner, plus what some programs leave behind on disk (the archive that the initramfs
// command line writes, for example), so later checks of the run find their files.
class EffectRunner : public FakeRunner {
 public:
  using Effect = std::function<void(const std::vector<std::string>&)>;
  void on(const std::string& program, Effect effect) { effects_[program] = std::move(effect); }

  std::expected<ExitStatus, RunError> run_status(const std::vector<std::string>& argv) override {
    apply(argv);
    return FakeRunner::run_status(argv);
  }
  std::expected<CommandOutput, RunError> run_output(
      const std::vector<std::string>& argv, const std::optional<std::string>& input) override {
    apply(argv);
    return FakeRunner::run_output(argv, input);
  }
  std::expected<CommandOutput, RunError> run_output_to(
      const std::vector<std::string>& argv, const OutputSink& sink,
      const std::optional<std::string>& input) override {
    apply(argv);
    return FakeRunner::run_output_to(argv, sink, input);
  }

 private:
  void apply(const std::vector<std::string>& argv) {
    if (argv.empty()) return;
    if (auto it = effects_.find(argv[0]); it != effects_.end()) it->second(argv);
  }
  std::map<std::string, Effect> effects_;
};

// The templates of the files whose absence leaves a system that cannot boot or log in.
inline const std::vector<std::pair<std::string, std::string>> kEssentialTemplates = {
    {"etc-passwd.conf",
     "root:x:0:0::/root:/bin/sh\n{{USERNAME}}:x:{{UID}}:{{GID}}::/home/{{USERNAME}}:/bin/sh\n"},
    {"etc-shadow.conf", "root:*:1::::::\n{{USERNAME}}:{{PASSWORD_HASH}}:1::::::\n"},
    {"grub-cfg.conf", "menuentry Quenvora {\n linux /boot/vmlinuz {{KERNEL_PARAMS}}\n}\n"},
    {"initramfs-init.sh", "#!/bin/sh\nroot={{ROOT_UUID}}\n"},
};

class EngineFixture {
 public:
  EngineFixture() {
    clear_log();
    live.write("usr/bin/true", "");
    live.write("etc/os-release", "NAME=Quenvora\n");
    live.write("boot/vmlinuz-6.1.0", "kernel");
    live.mkdir("boot/grub");
    live.mkdir("lib/modules/6.1.0/kernel");
    live.write("usr/share/zoneinfo/Europe/Berlin", "TZif");
    // The default locale, compiled as on a live medium.
    live.write("usr/lib/locale/en_US.utf8/LC_CTYPE", "");
    live.mkdir("tmp");
    env.host = Host{&runner, live.path(), [](std::chrono::milliseconds) {}};
    env.target = target.path();
    // The target is a directory on the machine's own disk, where anything else running may be
    // writing: its used bytes would move the copy's bar by chance. Nothing is copied for real here.
    env.used_bytes = [](const std::string&) -> std::optional<std::uint64_t> { return 0; };
    config = qv::testing::sample_config(templates.path());
    for (const auto& [name, text] : kEssentialTemplates) templates.write(name, text);
    // openssl answers with a well-formed hash on the salt it was given.
    runner.on("openssl", [this](const std::vector<std::string>& argv) {
      runner.script_output("openssl", "$6$" + argv.at(4) + "$" + std::string(86, 'x') + "\n");
    });
    // The archive command line of the initramfs writes the image into the target's boot.
    runner.on("sh", [this](const std::vector<std::string>&) {
      target.write("boot/initramfs.img", "initramfs");
    });
    // Reading the image back finds a complete archive; the root file system has a UUID.
    runner.always(
        "gzip",
        CommandOutput{ExitStatus::exited(0), newc_archive(bootable_initramfs_entries()), {}});
    runner.always(
        "blkid",
        CommandOutput{ExitStatus::exited(0), "0f1e2d3c-1111-4222-8333-444455556666\n", {}});
  }

  void legacy_layout(bool with_swap) {
    config.partitions =
        with_swap ? bios_layout("/dev/sda") : without(bios_layout("/dev/sda"), PartitionRole::Swap);
  }

  void write_template(const std::string& name, const std::string& text) {
    templates.write(name, text);
  }

  // The whole pipeline; the returned sink holds the outcome.
  std::shared_ptr<ProgressRecord> run() {
    auto sink = std::make_shared<ProgressRecord>();
    run_installation(config, sink, env);
    return sink;
  }

  // A context for calling one step on its own.
  StepContext context() { return StepContext{config, env, {}}; }

  std::string target_file(const std::string& rel) const { return slurp(target / rel); }
  bool target_has(const std::string& rel) const {
    struct stat st;
    return ::lstat((target / rel).c_str(), &st) == 0;
  }

  TempDir live;
  TempDir target;
  TempDir templates;
  EffectRunner runner;
  EngineEnv env;
  InstallConfig config;
};

// The progress lines among the logged lines ("[INFO] [ 10%] ..."), in order.
inline std::vector<std::string> progress_lines() {
  std::vector<std::string> out;
  for (const auto& line : logged_lines())
    if (line.rfind("[INFO] [", 0) == 0) out.push_back(line);
  return out;
}

inline bool logged(const std::string& line) {
  for (const auto& l : logged_lines())
    if (l == line) return true;
  return false;
}

// The progress lines of a whole run, in order.
inline const std::vector<std::string> kProgressLines = {
    "[INFO] [  5%] Mounting target partitions...",
    "[INFO] [ 10%] Creating directory structure...",
    "[INFO] [ 25%] Copying system files...",
    "[INFO] [ 40%] Copying configuration...",
    "[INFO] [ 50%] Installing kernel...",
    "[INFO] [ 60%] Configuring system...",
    "[INFO] [ 62%] Copying shared libraries...",
    "[INFO] [ 65%] Creating fstab...",
    "[INFO] [ 68%] Setting hostname...",
    "[INFO] [ 70%] Setting timezone...",
    "[INFO] [ 75%] Creating user account...",
    "[INFO] [ 80%] Setting up runit services...",
    "[INFO] [ 83%] Installing bootloader...",
    "[INFO] [ 95%] Finalizing...",
    "[INFO] [ 98%] Cleaning up...",
};

// The outcome of a run that completed.
inline void expect_completed(const ProgressRecord& record) {
  const ProgressSnapshot s = record.snapshot();
  EXPECT_EQ(s.percent, 100u);
  EXPECT_EQ(s.status, "Installation complete!");
  EXPECT_EQ(s.error, std::nullopt);
  EXPECT_TRUE(s.finished);
}

}  // namespace qv::testing
