/*
 * Runs install_bootloader on temporary live and target trees with a fake command runner, then
 * checks the kernel link, the commands started, grub.cfg, the log and the list of essential
 * failures. A test first arranges files and scripted answers and then calls run(), which builds
 * the step context and does the whole step. The staging directory is gone once run() returns, so
 * its contents are examined from a handler that stands in for the "sh" archive command. Some tests
 * hand that command and gzip to the real programs instead, and others add a kernel whose drivers
 * are modules.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "install/boot/boot_chain.h"
#include "install/steps.h"
#include "sys/file_ops.h"
#include "sys/process_runner.h"
#include "unit/install/engine_fixture.h"

namespace qv::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Argv = std::vector<std::string>;

// Written out here instead of being taken from the installer, so an applet dropped there makes the
// link and archive tests fail.
const std::vector<std::string> kApplets = {"sh",    "mount", "umount", "switch_root",
                                           "sleep", "cat",   "echo",   "ls",
                                           "mkdir", "blkid", "findfs", "insmod"};

// Kept apart from the test class so that one test can create several independent setups, such as
// one for each case of a table or a UEFI machine beside a BIOS one.
struct BootSetup {
  BootSetup() {
    f.config.disk = "/dev/nvme0n1";
    // Root is the third partition of this layout, and after a disk name ending in a digit the
    // number follows a "p". That is why blkid is later asked about /dev/nvme0n1p3.
    f.config.partitions = bios_layout("/dev/nvme0n1");
    // Only the versioned kernel exists at first; the plain boot/vmlinuz name is left for the
    // installer to make.
    f.target.write("boot/vmlinuz-6.1.0-amd64", "kernel");
  }
  void run() {
    // The context is created here and not in the constructor, so that changes a test makes to
    // f.config and f.env beforehand are in place when it is built.
    ctx = std::make_unique<StepContext>(f.context());
    install_bootloader(*ctx);
  }
  // The staging directory the archive command line works in: "cd {dir} && ...".
  static std::string staging_of(const Argv& sh) {
    // The arguments are sh, -c and the command line, hence index 2. For "cd /tmp/x && find ." the
    // separator is found at 9, and the 9 - 3 = 6 characters from position 3 are "/tmp/x".
    const std::string& line = sh.at(2);
    return line.substr(3, line.find(" && ") - 3);
  }
  // Members are destroyed in reverse order, so ctx goes before the fixture it was built from. Keep
  // f declared first.
  EngineFixture f;
  std::unique_ptr<StepContext> ctx;
};

// Inheriting from BootSetup lets test bodies use f, ctx and run() directly, with a new setup for
// each test.
class BootChain : public ::testing::Test, protected BootSetup {};

TEST_F(BootChain, KernelLinkToTheVersionedKernel) {
  run();
  // The link target is relative, so it resolves both under the temporary tree now and when the
  // target is the root file system.
  EXPECT_EQ(link_at(f.target / "boot/vmlinuz"), "vmlinuz-6.1.0-amd64");
  EXPECT_THAT(ctx->failed_essentials, IsEmpty());
}

// The name is taken by a regular file here. Replacing it with a link would lose a kernel that was
// already put there, so both its kind and its content are checked.
TEST_F(BootChain, AnExistingKernelNameIsLeftAlone) {
  f.target.write("boot/vmlinuz", "chosen kernel");
  run();
  EXPECT_FALSE(is_link(f.target / "boot/vmlinuz"));
  EXPECT_EQ(f.target_file("boot/vmlinuz"), "chosen kernel");
}

TEST_F(BootChain, GrubInstallForTheBootMode) {
  run();
  const std::string t = f.target.path();
  EXPECT_EQ(f.runner.calls_of("grub-install"),
            (std::vector<Argv>{{"grub-install", "--target=i386-pc",
                                "--boot-directory=" + t + "/boot", "/dev/nvme0n1"}}));

  BootSetup uefi;
  // This directory in the live tree is the only difference from the first setup, and it alone
  // switches the installer to UEFI. The command then names no disk, since GRUB goes into the
  // mounted EFI directory.
  uefi.f.live.mkdir("sys/firmware/efi");
  uefi.run();
  const std::string u = uefi.f.target.path();
  EXPECT_EQ(uefi.f.runner.calls_of("grub-install"),
            (std::vector<Argv>{{"grub-install", "--target=x86_64-efi",
                                "--efi-directory=" + u + "/boot/efi",
                                "--boot-directory=" + u + "/boot", "--removable"}}));
}

// The chain follows what the installed tree holds: shim and the signed GRUB together give
// Debian's Secure Boot installation; either alone, or Legacy BIOS, what was installed before.
TEST(BootLoaderChainChoice, SignedOnlyWithShimAndSignedGrubInUefiMode) {
  const std::string shim = "usr/lib/shim/shimx64.efi.signed";
  const std::string grub = "usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed";
  // A null "logged" means that no line about the boot chain may appear at all, as in the Legacy
  // BIOS case.
  const struct {
    const char* name;
    bool uefi;
    std::vector<std::string> files;
    bool shim_is_directory;
    std::vector<std::string> extra_args;
    const char* logged;
  } cases[] = {
      {"both",
       true,
       {shim, grub},
       false,
       {"--uefi-secure-boot"},
       "[INFO] Boot chain: signed boot chain (shim, GRUB)"},
      {"no shim",
       true,
       {grub},
       false,
       {},
       "[INFO] Boot chain: unsigned GRUB: the disk starts only with Secure Boot off"},
      {"no signed GRUB",
       true,
       {shim},
       false,
       {},
       "[INFO] Boot chain: unsigned GRUB: the disk starts only with Secure Boot off"},
      {"a directory where shim goes",
       true,
       {grub},
       true,
       {},
       "[INFO] Boot chain: unsigned GRUB: the disk starts only with Secure Boot off"},
      {"Legacy BIOS", false, {shim, grub}, false, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_log();
    BootSetup t;
    if (c.uefi) t.f.live.mkdir("sys/firmware/efi");
    for (const std::string& file : c.files) t.f.target.write(file, "signed image");
    // A directory under shim's name must not count as shim, so checking only that the path exists
    // would choose the signed chain wrongly.
    if (c.shim_is_directory) t.f.target.mkdir(shim);
    t.run();
    const std::string u = t.f.target.path();
    Argv want =
        c.uefi ? Argv{"grub-install", "--target=x86_64-efi", "--efi-directory=" + u + "/boot/efi",
                      "--boot-directory=" + u + "/boot", "--removable"}
               : Argv{"grub-install", "--target=i386-pc", "--boot-directory=" + u + "/boot",
                      "/dev/nvme0n1"};
    // The extra argument belongs at the very end, because the whole argument list is compared in
    // order.
    want.insert(want.end(), c.extra_args.begin(), c.extra_args.end());
    EXPECT_EQ(t.f.runner.calls_of("grub-install"), std::vector<Argv>{want});
    if (c.logged)
      EXPECT_TRUE(logged(c.logged));
    else
      for (const auto& line : logged_lines())
        EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("Boot chain")));
    // The choice is also asked for directly. In the Legacy BIOS case both signed files are present
    // and the answer is still Unsigned, so the mode counts as well as the files.
    EXPECT_EQ(boot_loader_chain(c.uefi ? BootMode::Uefi : BootMode::LegacyBios, u),
              c.extra_args.empty() ? BootLoaderChain::Unsigned : BootLoaderChain::Signed);
  }
}

TEST_F(BootChain, RootUuidReachesInitAndGrub) {
  // Differs from the UUID the fixture answers by default, so finding it in init and in grub.cfg
  // proves that it came from this blkid call.
  f.runner.script_output("blkid", "0a1b2c3d-aaaa-4bbb-8ccc-ddddeeeeffff\n");
  std::string init;
  mode_t init_mode = 0;
  // Runs in place of the archive command, the one moment when the staging tree is complete and not
  // yet removed. It also has to write the image, because the fake creates none.
  f.runner.on("sh", [&](const Argv& sh) {
    init = slurp(staging_of(sh) + "/init");
    init_mode = mode_of(staging_of(sh) + "/init");
    f.target.write("boot/initramfs.img", "123456789");
  });
  run();
  // A single call: the one answer serves both the init script and the kernel command line.
  EXPECT_EQ(f.runner.calls_of("blkid"),
            (std::vector<Argv>{{"blkid", "-s", "UUID", "-o", "value", "/dev/nvme0n1p3"}}));
  EXPECT_EQ(init, "#!/bin/sh\nroot=0a1b2c3d-aaaa-4bbb-8ccc-ddddeeeeffff\n");
  // The kernel executes /init itself, so without the execute bits the initramfs could not start.
  EXPECT_EQ(init_mode, 0755u);
  EXPECT_EQ(f.target_file("boot/grub/grub.cfg"),
            "menuentry Quenvora {\n linux /boot/vmlinuz "
            "root=UUID=0a1b2c3d-aaaa-4bbb-8ccc-ddddeeeeffff rw quiet\n}\n");
  EXPECT_TRUE(logged("[INFO] Created initramfs (9 bytes)"));
}

// Whatever blkid says that is not a UUID never reaches the init script, a shell script run as
// root at every boot, nor the kernel command line.
TEST_F(BootChain, UnreadableOrMalformedUuidIsAnEssentialFailure) {
  // No value means that blkid exits with status 2; a string is what it prints on success. The
  // fourth case starts with a well-formed UUID, so checking only the first line would let the rest
  // through. The last one has only digits and dashes but not the 8-4-4-4-12 grouping.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"blkid fails", std::nullopt},
      {"blkid answers nothing", "\n"},
      {"a shell command", "x; reboot -f #\n"},
      {"a second line", "0f1e2d3c-1111-4222-8333-444455556666\nrm -rf /\n"},
      {"a vfat serial", "2031-04-07\n"},
  };
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    BootSetup t;
    if (answer)
      t.f.runner.script_output("blkid", *answer);
    else
      t.f.runner.script_exit("blkid", 2);
    std::string init;
    t.f.runner.on("sh", [&](const Argv& sh) {
      init = slurp(staging_of(sh) + "/init");
      t.f.target.write("boot/initramfs.img", "image");
    });
    t.run();
    // A rejected answer leaves the value empty, and the init script and grub.cfg are still
    // written. The failure list is what tells the caller that the disk will not find its root.
    EXPECT_EQ(init, "#!/bin/sh\nroot=\n");
    EXPECT_EQ(t.f.target_file("boot/grub/grub.cfg"),
              "menuentry Quenvora {\n linux /boot/vmlinuz root=UUID= rw quiet\n}\n");
    EXPECT_THAT(t.ctx->failed_essentials, ElementsAre("Reading the UUID of /dev/nvme0n1p3 failed"));
  }
}

TEST_F(BootChain, TheArchiveCommandAndTheStagingTree) {
  // The source has mode 0700 and the staged copy must have 0755, so the mode has to be set
  // explicitly and not carried over from the live system.
  f.live.write("usr/bin/busybox", "busybox binary", 0700);
  std::vector<std::string> links;
  std::string staging;
  f.runner.on("sh", [&](const Argv& sh) {
    staging = staging_of(sh);
    // Links are read while the directory still exists. Their target is plain "busybox", which
    // resolves inside bin wherever the archive is unpacked.
    for (const auto& a : kApplets) links.push_back(link_at(staging + "/bin/" + a));
    for (const char* dir : {"bin", "sbin", "dev", "proc", "sys", "newroot", "tmp", "etc"})
      EXPECT_TRUE(is_directory(staging + "/" + dir)) << dir;
    EXPECT_EQ(slurp(staging + "/bin/busybox"), "busybox binary");
    EXPECT_EQ(mode_of(staging + "/bin/busybox"), 0755u);
    // Only the owner may enter the staging directory, so other users of the live system cannot
    // change what goes into the archive.
    EXPECT_EQ(mode_of(staging), 0700u);
  });
  run();
  ASSERT_THAT(staging, ::testing::StartsWith(f.live / "tmp/qvr-initramfs."));
  // A shell pipeline returns the status of its last command, here gzip, and cpio's messages are
  // discarded. A failing cpio therefore goes unnoticed at this point, and only reading the
  // finished image back can reveal it.
  EXPECT_EQ(f.runner.calls_of("sh"),
            (std::vector<Argv>{{"sh", "-c",
                                "cd " + staging +
                                    " && find . | cpio -o -H newc 2>/dev/null | gzip -9 > " +
                                    f.target.path() + "/boot/initramfs.img"}}));
  EXPECT_EQ(links, std::vector<std::string>(kApplets.size(), "busybox"));
  // The staging directory must not stay behind in the live system's tmp.
  EXPECT_FALSE(exists(staging));
}

// Another user of the live system made the old fixed staging name first and planted an init in
// it, as a file and as a link: the installer stages elsewhere and never touches theirs.
TEST_F(BootChain, APreMadeStagingDirectoryIsNeverUsed) {
  const std::string planted = f.live.mkdir("tmp/qvr-initramfs");
  f.live.write("tmp/qvr-initramfs/init", "#!/bin/sh\nexec /bin/sh\n", 0777);
  f.live.write("tmp/qvr-initramfs/bin/busybox", "their busybox", 0777);
  ::symlink("/etc/passwd", (planted + "/etc").c_str());
  // Only root may give a directory away. Run as another user, the test keeps the directory under
  // its own account and still checks that the name is avoided.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    ::chmod(planted.c_str(), 0777);
  }
  std::string staging, init;
  f.runner.on("sh", [&](const Argv& sh) {
    staging = staging_of(sh);
    init = slurp(staging + "/init");
    f.target.write("boot/initramfs.img", "image");
  });
  run();
  EXPECT_NE(staging, planted);
  // The directory used has the planted name plus a dot and a suffix, so a directory that already
  // exists under the bare name is no obstacle.
  EXPECT_THAT(staging, ::testing::StartsWith(planted + "."));
  EXPECT_EQ(init, "#!/bin/sh\nroot=0f1e2d3c-1111-4222-8333-444455556666\n");
  // The planted files are compared after the run as well: reusing the directory would overwrite
  // init, and clearing it would remove the link to /etc/passwd.
  EXPECT_EQ(slurp(planted + "/init"), "#!/bin/sh\nexec /bin/sh\n");
  EXPECT_EQ(link_at(planted + "/etc"), "/etc/passwd");
  EXPECT_THAT(ctx->failed_essentials, IsEmpty());
}

// Each case breaks one thing in an otherwise working setup and gives the complete failure list.
// Knock-on failures count as errors too: a missing kernel, for instance, must not add a second
// entry about modules.
TEST(BootChainFailures, EssentialFailuresAreListed) {
  struct Case {
    const char* name;
    std::function<void(BootSetup&)> setup;
    std::vector<std::string> failed;
  };
  const std::vector<Case> cases = {
      {"grub-install missing",
       [](BootSetup& t) { t.f.runner.always_missing("grub-install"); },
       {"Installing GRUB failed (grub-install could not be started: No such file or directory)"}},
      {"grub-install failing",
       [](BootSetup& t) { t.f.runner.script_exit("grub-install", 1); },
       {"Installing GRUB failed (exit status: 1)"}},
      {"no kernel",
       [](BootSetup& t) { std::remove((t.f.target / "boot/vmlinuz-6.1.0-amd64").c_str()); },
       {"Linking the kernel failed: no boot/vmlinuz"}},
      // A distribution kernel's disk drivers are modules: without them only the rescue shell.
      {"no tree for the installed kernel",
       [](BootSetup& t) { t.f.target.mkdir("usr/lib/modules/5.10.0-amd64/kernel"); },
       {"The initramfs cannot carry the kernel's modules: usr/lib/modules holds no tree for the "
        "installed kernel 6.1.0-amd64 (it holds 5.10.0-amd64)"}},
      {"no image",
       [](BootSetup& t) { t.f.runner.on("sh", [](const Argv&) {}); },
       {"Building the initramfs failed: no boot/initramfs.img"}},
      {"archive command failing",
       [](BootSetup& t) { t.f.runner.script_exit("sh", 1); },
       {"Building the initramfs failed (exit status: 1)"}},
      {"image not gzip",
       [](BootSetup& t) {
         // The finished image is checked through what gzip prints when unpacking it, so damage is
         // simulated by scripting gzip's answer and not by changing the image file.
         t.f.runner.script_output("gzip", "", 1, "gzip: initramfs.img: not in gzip format\n");
       },
       {"The initramfs is not a readable archive (exit status: 1: gzip: initramfs.img: not in "
        "gzip format)"}},
      {"image cut short",
       [](BootSetup& t) {
         // The output is cut short and gzip fails as well. The expected text carries gzip's own
         // status and message, which say more than the position where the archive broke off.
         t.f.runner.script_output("gzip", newc_archive(bootable_initramfs_entries()).substr(0, 488),
                                  1, "gzip: initramfs.img: unexpected end of file\n");
       },
       {"The initramfs is not a readable archive (exit status: 1: gzip: initramfs.img: "
        "unexpected end of file)"}},
      {"archive cut short",
       [](BootSetup& t) {
         // The same 488 bytes, but with exit status 0, so only the archive reader can notice the
         // cut. It reports byte 484, four bytes before the end of what arrived.
         t.f.runner.script_output("gzip",
                                  newc_archive(bootable_initramfs_entries()).substr(0, 488));
       },
       {"The initramfs is not a readable archive (truncated data of ./bin/busybox at byte 484)"}},
      {"cpio wrote nothing",
       [](BootSetup& t) { t.f.runner.script_output("gzip", ""); },
       {"The initramfs is not a readable archive (truncated header at byte 0)"}},
      {"archive without busybox",
       [](BootSetup& t) {
         // A well-formed archive with nothing but the root directory and init. The 13 missing
         // names, busybox and its 12 applets, are gathered into one failure and not reported one
         // by one.
         t.f.runner.script_output(
             "gzip", newc_archive({{".", S_IFDIR | 0755, {}}, {"./init", S_IFREG | 0755, "#!"}}));
       },
       {"The initramfs lacks bin/busybox, bin/sh, bin/mount, bin/umount, bin/switch_root, "
        "bin/sleep, bin/cat, bin/echo, bin/ls, bin/mkdir, bin/blkid, bin/findfs, bin/insmod"}},
      {"no grub template",
       [](BootSetup& t) { std::remove((t.f.templates / "grub-cfg.conf").c_str()); },
       {"Writing boot/grub/grub.cfg failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BootSetup t;
    // The log is shared between cases, so a warning left by an earlier one could satisfy the check
    // below.
    clear_log();
    // The image comes back from gzip in small pieces, as a pipe gives it.
    t.f.runner.output_piece = 3;
    c.setup(t);
    t.run();
    EXPECT_EQ(t.ctx->failed_essentials, c.failed);
    // Every entry of the failure list must also appear as a warning with the same text.
    for (const auto& what : c.failed) EXPECT_TRUE(logged("[WARN] " + what));
    // Each failure costs its own action only: grub-install still runs.
    EXPECT_EQ(t.f.runner.calls_of("grub-install").size(), 1u);
  }
}

TEST_F(BootChain, MissingInitTemplateStillBuildsTheArchive) {
  std::remove((f.templates / "initramfs-init.sh").c_str());
  // Starts as true so that the test fails if the handler is never called. Other flags set from
  // handlers below start the same way.
  bool has_init = true;
  f.runner.on("sh", [&](const Argv& sh) {
    has_init = exists(staging_of(sh) + "/init");
    f.target.write("boot/initramfs.img", "x");
  });
  run();
  EXPECT_FALSE(has_init);
  EXPECT_TRUE(logged("[WARN] Failed to read template " + f.templates.path() +
                     "/initramfs-init.sh: No such file or directory (os error 2)"));
  EXPECT_EQ(f.runner.calls_of("sh").size(), 1u);
}

// Sends the archive command line and its reading back to the real programs, everything else to
// the fake.
class RealShell : public EffectRunner {
 public:
  // Takes the place of the fixture's runner, so the blkid answer has to be given again here;
  // without a valid UUID the run would list an essential failure.
  RealShell() {
    always("blkid",
           CommandOutput{ExitStatus::exited(0), "0f1e2d3c-1111-4222-8333-444455556666\n", {}});
  }
  std::expected<ExitStatus, RunError> run_status(const std::vector<std::string>& argv) override {
    if (!argv.empty() && argv[0] == "sh") {
      // Real commands are recorded too, so calls_of works for them as it does for faked ones.
      calls.push_back({argv, std::nullopt, false});
      return real_.run_status(argv);
    }
    return EffectRunner::run_status(argv);
  }
  // Reading the image back goes through this capturing call, while the archive command uses
  // run_status, so both have to be overridden.
  std::expected<CommandOutput, RunError> run_output_to(
      const std::vector<std::string>& argv, const OutputSink& sink,
      const std::optional<std::string>& input) override {
    if (!argv.empty() && argv[0] == "gzip") {
      calls.push_back({argv, input, true});
      return real_.run_output_to(argv, sink, input);
    }
    return EffectRunner::run_output_to(argv, sink, input);
  }
  ProcessRunner real_;
};

// The member names of a cpio archive in the newc format, up to its trailer.
std::vector<std::string> newc_member_names(const std::string& archive) {
  std::vector<std::string> names;
  // Numeric header fields are eight hexadecimal digits without a terminator, hence the fixed-width
  // cut before the conversion.
  auto hex = [&](size_t at) { return std::stoul(archive.substr(at, 8), nullptr, 16); };
  auto align4 = [](size_t n) { return (n + 3) & ~size_t{3}; };
  size_t pos = 0;
  // A header is 110 bytes: the 6-byte magic and 13 fields of 8 digits. A wrong magic or a tail too
  // short for a header ends the loop, and the names found so far are returned.
  while (pos + 110 <= archive.size() && archive.compare(pos, 6, "070701") == 0) {
    const size_t file_size = hex(pos + 54);
    const size_t name_size = hex(pos + 94);  // with its terminating NUL
    std::string name = archive.substr(pos + 110, name_size - 1);
    if (name == "TRAILER!!!") break;
    names.push_back(name);
    // The name and the data are each padded to a multiple of four. For a header at 0 with the name
    // "init" (size 5) and 10 bytes of data: 110 + 5 = 115 becomes 116, and 116 + 10 = 126 becomes
    // 128, the next header.
    pos = align4(align4(pos + 110 + name_size) + file_size);
  }
  return names;
}

// An empty result means that no busybox was found, and the callers then skip their test.
std::string machine_busybox() {
  for (const char* path : {"/usr/bin/busybox", "/bin/busybox"})
    if (is_regular_file(path)) return path;
  return {};
}

TEST_F(BootChain, RealArchiveHoldsInitBusyboxAndTheAppletLinks) {
  const std::string busybox = machine_busybox();
  if (busybox.empty()) GTEST_SKIP() << "no busybox on this machine";
  ProcessRunner real;
  for (const char* tool : {"cpio", "gzip"})
    if (!succeeded(real.run_output({"sh", "-c", std::string("command -v ") + tool})))
      GTEST_SKIP() << tool << " missing";
  f.live.mkdir("usr/bin");
  ASSERT_TRUE(copy_file(busybox, f.live / "usr/bin/busybox"));
  RealShell shell;
  // From here on f.runner is no longer asked, so recorded calls have to be looked up in shell.
  f.env.host.commands = &shell;
  run();

  const std::string image = f.target / "boot/initramfs.img";
  ASSERT_TRUE(exists(image));
  // Unpacked with a separate runner, so the check does not depend on the installer's own reading
  // of the image.
  auto archive = real.run_output({"gzip", "-dc", image});
  ASSERT_TRUE(succeeded(archive));
  std::vector<std::string> names = newc_member_names(archive->out);
  // GNU cpio stores find's "./bin" as "bin"; the kernel unpacks both forms alike.
  for (auto& name : names)
    if (name.starts_with("./")) name.erase(0, 2);
  std::vector<std::string> expected = {".",    "init", "bin",     "bin/busybox", "sbin", "dev",
                                       "proc", "sys",  "newroot", "tmp",         "etc"};
  for (const auto& a : kApplets) expected.push_back("bin/" + a);
  // The order in which find lists a directory is not fixed, so both lists are sorted. The
  // comparison is exact, and a stray extra file fails it as well.
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  ASSERT_EQ(shell.calls_of("sh").size(), 1u);
  EXPECT_FALSE(exists(staging_of(shell.calls_of("sh")[0])));
  EXPECT_THAT(ctx->failed_essentials, IsEmpty());
}

// A distribution kernel: its disk and file system drivers are modules, one of them compressed.
// The target disk hangs off a RAID controller that the generic set does not name.
struct ModularKernel {
  // Adds a module tree, its index files and a faked sysfs to an existing fixture. Call it before
  // run(). A test that wants other module contents or another xz answer has to set them
  // afterwards, since this constructor writes both.
  explicit ModularKernel(EngineFixture& f) {
    const std::string dir = "usr/lib/modules/6.1.0-amd64/";
    // Each line names a module and, after the colon, the modules it needs. mvsas and sd_mod both
    // need scsi_mod, which lets a test see that a shared dependency is staged only once.
    f.target.write(dir + "modules.dep",
                   "kernel/drivers/nvme/host/nvme-core.ko:\n"
                   "kernel/drivers/nvme/host/nvme.ko: kernel/drivers/nvme/host/nvme-core.ko\n"
                   "kernel/drivers/scsi/scsi_mod.ko:\n"
                   "kernel/drivers/scsi/sd_mod.ko: kernel/drivers/scsi/scsi_mod.ko\n"
                   "kernel/drivers/scsi/mvsas/mvsas.ko: kernel/drivers/scsi/scsi_mod.ko\n"
                   "kernel/fs/jbd2/jbd2.ko:\n"
                   "kernel/fs/ext4/ext4.ko.xz: kernel/fs/jbd2/jbd2.ko\n"
                   "kernel/sound/core/snd.ko:\n");
    // Patterns matched against the modalias files below. The controller's vendor, device and class
    // fit the mvsas pattern. The snd pattern asks for class 04, and the controller has class 01,
    // so snd must stay out.
    f.target.write(dir + "modules.alias",
                   "alias pci:v00001B4Bd00009485sv*sd*bc*sc*i* mvsas\n"
                   "alias scsi:t-0x00* sd_mod\n"
                   "alias pci:v*d*sv*sd*bc04sc03i00* snd\n");
    // Each file contains its own path, so a test can tell which source a staged module came from.
    for (const char* module :
         {"drivers/nvme/host/nvme-core.ko", "drivers/nvme/host/nvme.ko", "drivers/scsi/scsi_mod.ko",
          "drivers/scsi/sd_mod.ko", "drivers/scsi/mvsas/mvsas.ko", "fs/jbd2/jbd2.ko",
          "fs/ext4/ext4.ko.xz", "sound/core/snd.ko"})
      f.target.write(dir + "kernel/" + module, std::string("module ") + module);
    make_link("vmlinuz-6.1.0-amd64", f.target / "boot/vmlinuz");
    f.runner.always("xz",
                    CommandOutput{ExitStatus::exited(0), "module fs/ext4/ext4.ko, unpacked", {}});

    // /sys/block/sda and the devices above it, as the live kernel shows them.
    const std::string controller = "sys/devices/pci0000:00/0000:00:05.0";
    // The SCSI device sits below the controller. Each has a modalias of its own, so finding mvsas
    // means walking up from the disk past its nearest parent.
    const std::string sdev = controller + "/host0/target0:2:0/0:2:0:0";
    f.live.write(controller + "/modalias",
                 "pci:v00001B4Bd00009485sv00001B4Bsd00009485bc01sc07i00\n");
    f.live.write(sdev + "/modalias", "scsi:t-0x00\n");
    f.live.mkdir(sdev + "/block/sda");
    f.live.mkdir("sys/block");
    // Relative, as in the real sysfs, so it resolves inside the temporary live tree and not in the
    // /sys of the machine running the test.
    make_link("../devices/pci0000:00/0000:00:05.0/host0/target0:2:0/0:2:0:0/block/sda",
              f.live / "sys/block/sda");
    f.config.disk = "/dev/sda";
  }
};

TEST_F(BootChain, TheInitramfsCarriesTheDriversToReachTheRoot) {
  ModularKernel kernel(f);
  f.runner.output_piece = 4;  // the unpacked module arrives in pieces
  std::string list;
  std::map<std::string, std::string> files;
  f.runner.on("sh", [&](const Argv& sh) {
    const std::string staging = staging_of(sh);
    list = slurp(staging + "/etc/modules");
    std::istringstream lines(list);
    // The list holds absolute paths as seen inside the initramfs, so putting the staging directory
    // in front of a line gives the staged file.
    for (std::string line; std::getline(lines, line);) files[line] = slurp(staging + line);
    f.target.write("boot/initramfs.img", "image");
  });
  run();
  const std::string base = "/lib/modules/6.1.0-amd64/kernel/";
  // Each after what it needs; the sound driver stays out; the compressed module is unpacked.
  EXPECT_EQ(list, base + "drivers/nvme/host/nvme-core.ko\n" + base + "drivers/nvme/host/nvme.ko\n" +
                      base + "drivers/scsi/scsi_mod.ko\n" + base + "drivers/scsi/sd_mod.ko\n" +
                      base + "fs/jbd2/jbd2.ko\n" + base + "fs/ext4/ext4.ko\n" + base +
                      "drivers/scsi/mvsas/mvsas.ko\n");
  // The staged name drops the .xz ending, and the content is what xz printed, not the compressed
  // file.
  EXPECT_EQ(files[base + "fs/ext4/ext4.ko"], "module fs/ext4/ext4.ko, unpacked");
  EXPECT_EQ(files[base + "drivers/scsi/mvsas/mvsas.ko"], "module drivers/scsi/mvsas/mvsas.ko");
  EXPECT_THAT(f.runner.calls_of("xz"), ElementsAre(Argv{"xz", "-dc"}));
  // The compressed bytes go through the pipe: xz is never given a path inside the target.
  for (const auto& call : f.runner.calls) {
    if (call.argv.at(0) == "xz") {
      EXPECT_EQ(call.input, "module fs/ext4/ext4.ko.xz");
    }
  }
  // The log gives module names, not file names, so nvme-core.ko appears as nvme_core.
  EXPECT_TRUE(
      logged("[INFO] Initramfs modules for 6.1.0-amd64: nvme_core nvme scsi_mod sd_mod "
             "jbd2 ext4 mvsas"));
  // The fixture's image holds none of them: the check says which are missing.
  ASSERT_EQ(ctx->failed_essentials.size(), 1u);
  EXPECT_THAT(ctx->failed_essentials[0],
              ::testing::StartsWith("The initramfs lacks etc/modules, lib/modules/6.1.0-amd64/"
                                    "kernel/drivers/nvme/host/nvme-core.ko, "));
}

// A kernel that Secure Boot locks down loads only modules whose appended signature checks out:
// the signature (a PKCS#7 blob, its length record and the magic line at the very end) must reach
// the archive byte for byte, whether the module was a plain file or unpacked by xz.
TEST_F(BootChain, StagedModulesKeepTheirSignatures) {
  ModularKernel kernel(f);
  // The explicit lengths matter: a string built from a plain literal stops at its first zero byte,
  // and this data contains several.
  const std::string signature = std::string("\x30\x82\x01\xf0\x00\x06\x09*\x86H", 11) +
                                std::string(6, '\0') + "\x01\xfa" + "~Module signature appended~\n";
  const std::string dir = "usr/lib/modules/6.1.0-amd64/kernel/";
  // The literal is split after \x7f because the E that follows is itself a hexadecimal digit and
  // would be read as part of the escape.
  const std::string nvme = std::string(
                               "\x7f"
                               "ELF\x02\x01\x01\0",
                               8) +
                           "nvme code" + signature;
  f.target.write(dir + "drivers/nvme/host/nvme.ko", nvme);
  const std::string ext4 = std::string(
                               "\x7f"
                               "ELF\x02\x01\x01\0",
                               8) +
                           "ext4 code" + signature;
  f.runner.always("xz", CommandOutput{ExitStatus::exited(0), ext4, {}});
  std::map<std::string, std::string> files;
  // No image is written here, so the run is not free of failures; only the staged bytes are
  // compared.
  f.runner.on("sh", [&](const Argv& sh) {
    const std::string base = staging_of(sh) + "/lib/modules/6.1.0-amd64/kernel/";
    files["nvme"] = slurp(base + "drivers/nvme/host/nvme.ko");
    files["ext4"] = slurp(base + "fs/ext4/ext4.ko");
  });
  run();
  EXPECT_EQ(files["nvme"], nvme);
  EXPECT_EQ(files["ext4"], ext4);
}

TEST_F(BootChain, AModuleThatCannotBeUnpackedIsAnEssentialFailure) {
  ModularKernel kernel(f);
  // xz gives up halfway: what it wrote of the module stays out of the archive.
  f.runner.always("xz",
                  CommandOutput{ExitStatus::exited(1), "module fs/ext", "xz: corrupt data\n"});
  std::string list;
  bool torn_module = true;
  f.runner.on("sh", [&](const Argv& sh) {
    list = slurp(staging_of(sh) + "/etc/modules");
    torn_module = exists(staging_of(sh) + "/lib/modules/6.1.0-amd64/kernel/fs/ext4/ext4.ko");
  });
  run();
  EXPECT_FALSE(torn_module);
  // Only the broken module is left out. Its dependency jbd2 was staged before it and stays in the
  // list, while a listed ext4 would name a file that is not there.
  EXPECT_THAT(list, ::testing::HasSubstr("/jbd2.ko\n"));
  EXPECT_THAT(list, ::testing::Not(::testing::HasSubstr("ext4")));
  // Looks for one entry among others, because the handler writes no image and that is a failure
  // too.
  EXPECT_THAT(ctx->failed_essentials,
              ::testing::Contains("Adding the kernel module usr/lib/modules/6.1.0-amd64/kernel/fs/"
                                  "ext4/ext4.ko.xz to the initramfs failed (xz -dc: exit status: "
                                  "1)"));
}

// A module that unpacks to more than one may, or a set larger than the whole may, fails with the
// reason; nothing of it reaches the staging directory, and the staging directory still goes.
TEST_F(BootChain, ModulesBeyondTheirLimitsAreEssentialFailures) {
  ModularKernel kernel(f);
  const std::string dir = "usr/lib/modules/6.1.0-amd64/kernel/";
  // Stored uncompressed and above the limit, which shows that plain modules are measured as well
  // as unpacked ones.
  f.target.write(dir + "drivers/scsi/mvsas/mvsas.ko", std::string(5000, 'm'));
  // A small .ko.xz that unpacks to far more.
  f.runner.always("xz", CommandOutput{ExitStatus::exited(0), std::string(4097, 'x'), {}});
  // The 4097 bytes arrive as four pieces of 1024 and one of a single byte. The first four reach
  // exactly 4096, which is still allowed, so the count has to be kept across pieces and the last
  // byte breaks the limit.
  f.runner.output_piece = 1024;
  f.env.module_limit = 4096;
  std::string staging;
  std::string list;
  f.runner.on("sh", [&](const Argv& sh) {
    staging = staging_of(sh);
    list = slurp(staging + "/etc/modules");
    EXPECT_FALSE(exists(staging + "/lib/modules/6.1.0-amd64/kernel/fs/ext4/ext4.ko"));
    EXPECT_FALSE(exists(staging + "/lib/modules/6.1.0-amd64/kernel/drivers/scsi/mvsas/mvsas.ko"));
  });
  run();
  EXPECT_THAT(list, ::testing::HasSubstr("/jbd2.ko\n"));
  // Both modules are reported: passing the limit for one module skips that module, and the rest
  // are still tried.
  EXPECT_THAT(ctx->failed_essentials,
              ::testing::IsSupersetOf(
                  {"Adding the kernel module " + dir.substr(0, dir.size()) +
                       "fs/ext4/ext4.ko.xz to the initramfs failed (it unpacks to more than 4096 "
                       "bytes)",
                   "Adding the kernel module " + dir +
                       "drivers/scsi/mvsas/mvsas.ko to the initramfs failed (it unpacks "
                       "to more than 4096 bytes)"}));
  EXPECT_FALSE(exists(staging));

  // The whole set: the first modules fit, the one that would pass the limit fails and ends it.
  BootSetup set;
  ModularKernel again(set.f);
  // nvme-core comes first with 37 bytes and fits. nvme has 32, and 37 + 32 = 69 is more than 60,
  // so it is the one that fails.
  set.f.env.module_set_limit = 60;  // the fixture's modules are about 30 bytes each
  set.run();
  EXPECT_THAT(set.ctx->failed_essentials,
              ::testing::Contains(::testing::HasSubstr(
                  "to the initramfs failed (the initramfs' modules together would unpack to "
                  "more than 60 bytes)")));
  // Exactly one such entry: unlike the limit for a single module, passing the limit for the set
  // ends the staging, so later modules are not reported one by one.
  EXPECT_EQ(std::count_if(set.ctx->failed_essentials.begin(), set.ctx->failed_essentials.end(),
                          [](const std::string& e) { return e.starts_with("Adding"); }),
            1);
}

TEST_F(BootChain, RealArchiveHoldsTheModulesAndTheirList) {
  ProcessRunner real;
  for (const char* tool : {"cpio", "gzip"})
    if (!succeeded(real.run_output({"sh", "-c", std::string("command -v ") + tool})))
      GTEST_SKIP() << tool << " missing";
  const std::string busybox = machine_busybox();
  if (busybox.empty()) GTEST_SKIP() << "no busybox on this machine";
  f.live.mkdir("usr/bin");
  ASSERT_TRUE(copy_file(busybox, f.live / "usr/bin/busybox"));
  RealShell shell;
  f.env.host.commands = &shell;
  // The xz answer set in here belongs to f.runner, which is not asked in this test, so the content
  // of ext4 is not examined.
  ModularKernel kernel(f);
  run();
  // An empty list also says that the installer's check found etc/modules and the staged modules in
  // an archive made by the real cpio and gzip.
  EXPECT_THAT(ctx->failed_essentials, IsEmpty());
}

// Everything built in: no module tree, and the archive is what it always was.
TEST_F(BootChain, AKernelWithoutModulesGetsNoModuleList) {
  // With no usr/lib/modules at all, the kernel is taken to have its drivers built in, which is no
  // failure. A tree for some other version only is one, as the table of failures above shows.
  bool has_list = true;
  f.runner.on("sh", [&](const Argv& sh) {
    has_list = exists(staging_of(sh) + "/etc/modules") || exists(staging_of(sh) + "/lib");
    f.target.write("boot/initramfs.img", "image");
  });
  run();
  EXPECT_FALSE(has_list);
  EXPECT_TRUE(logged("[INFO] The kernel has no module tree: the initramfs carries no modules"));
  EXPECT_THAT(ctx->failed_essentials, IsEmpty());
}

TEST_F(BootChain, RealArchiveWithoutBusyboxIsReported) {
  ProcessRunner real;
  for (const char* tool : {"cpio", "gzip"})
    if (!succeeded(real.run_output({"sh", "-c", std::string("command -v ") + tool})))
      GTEST_SKIP() << tool << " missing";
  // The live system has no busybox: the image is a valid gzip file, yet it cannot boot.
  RealShell shell;
  f.env.host.commands = &shell;
  run();
  // The archive command succeeds and leaves an image, so neither its status nor the file's
  // existence gives the problem away; only the check of the contents does.
  ASSERT_TRUE(exists(f.target / "boot/initramfs.img"));
  // The missing busybox is reported once, through the contents of the image, with no second entry
  // for the copy that could not be made.
  ASSERT_EQ(ctx->failed_essentials.size(), 1u);
  EXPECT_THAT(ctx->failed_essentials[0],
              ::testing::StartsWith("The initramfs lacks bin/busybox, "));
}

}  // namespace
}  // namespace qv::testing
