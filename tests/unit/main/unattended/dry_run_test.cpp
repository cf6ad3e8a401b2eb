/*
 * Checks the text that dry_run_plan_text makes from a DryRunPlan, a plain value that carries the
 * disk, the boot mode, the answers, the old signatures and the boot loader chain. The helper
 * plan() fills one fixed value for the boot mode it is given; a test then changes the fields it is
 * about and renders the result. The first test compares the complete text and so pins the order of
 * the lines, while the others look for single pieces in it.
 */
#include "main/unattended/dry_run.h"
#include "install/steps/etc_copy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Signatures, chain, session and password source are left at their defaults. The tests rely on
// that: the first one reads them back as "none found", "graphical" and a password that was given,
// so a changed default shows up here as a changed text.
qv::DryRunPlan plan(qv::BootMode mode) {
  qv::DryRunPlan p;
  // The name ends in a digit, so its partitions get a "p" before the number, as in /dev/nvme0n1p1;
  // /dev/sdb further down gives /dev/sdb1.
  p.disk.path = "/dev/nvme0n1";
  p.disk.model = "Fast NVMe";
  p.disk.size = 500000000000;
  p.mode = mode;
  p.answers.username = "ann";
  p.answers.hostname = "ann-pc";
  p.answers.timezone = "Europe/Berlin";
  p.answers.locale = "de_DE.UTF-8";
  p.answers.keymap = "de";
  p.answers.packages = {"busybox", "runit"};
  p.answers.templates_dir = "/usr/share/brevandor/templates";
  return p;
}

TEST(DryRunPlan, LegacyBiosTableAndGrubOntoTheDisk) {
  // GB in this text means 2^30 bytes: 500000000000 bytes are 465.66, shown as 465.7, and without
  // the 1 MiB and 4096 MiB partitions 461.66 remain, shown as 461.7. The closing list comes from
  // etc_left_out_text() itself, so this comparison pins only its place at the end.
  EXPECT_EQ(qv::dry_run_plan_text(plan(qv::BootMode::LegacyBios)),
            "Dry run: nothing was written. A real run would do this:\n"
            "Disk: /dev/nvme0n1 (Fast NVMe, 465.7 GB), erased completely\n"
            "Old signatures: none found\n"
            "Boot mode: Legacy BIOS\n"
            "Partition table: GPT\n"
            "  /dev/nvme0n1p1  bios_boot: 1 MiB, BIOS boot; no file system (GRUB's core image)\n"
            "  /dev/nvme0n1p2  swap: 4096 MiB, Linux swap; swap, label swap\n"
            "  /dev/nvme0n1p3  root: the rest, about 461.7 GB, Linux filesystem; ext4, label "
            "quenvora, at /\n"
            "Boot loader: grub-install --target=i386-pc, onto /dev/nvme0n1\n"
            "User: ann\n"
            "Host name: ann-pc\n"
            "Time zone: Europe/Berlin\n"
            "Locale: de_DE.UTF-8\n"
            "Keymap: de\n"
            "Session: graphical\n"
            "Password: given on the command line or in the answer file\n"
            "Packages: busybox, runit\n"
            "Templates: /usr/share/brevandor/templates\n"
            "Afterwards: none\n"
            "Left out of the copy of /etc:\n" +
                qv::etc_left_out_text());
}

// Each class the copy of /etc leaves out, named so that a reader can look for it on the medium.
TEST(DryRunPlan, NamesWhatTheCopyOfEtcLeavesOut) {
  const std::string text = qv::dry_run_plan_text(plan(qv::BootMode::LegacyBios));
  // The line breaks and the indent around each text make it match a full line, so an entry added
  // to or dropped from a class fails the test.
  for (const char* line :
       {"\n  rights: sudoers, sudoers.d/, doas.conf, polkit-1/rules.d/*, "
        "polkit-1/localauthority/*/*.pkla\n",
        "\n  machine keys: machine-id, ssh/ssh_host_*, dropbear/dropbear_*_host_key, "
        "dropbear/initramfs/dropbear_*_host_key, dropbear-initramfs/dropbear_*_host_key, "
        "ssl/private/ssl-cert-snakeoil.key, ssl/certs/ssl-cert-snakeoil.pem, brlapi.key\n",
        "\n  network secrets: NetworkManager/system-connections/*, wpa_supplicant.conf, "
        "wpa_supplicant/wpa_supplicant*.conf\n",
        "\n  live configuration: X11/xorg.conf.d/10-quenvora.conf, qvrdm/config.toml\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(DryRunPlan, UefiHasTheEfiPartitionAndASmallDiskASmallerSwap) {
  qv::DryRunPlan p = plan(qv::BootMode::Uefi);
  p.disk.path = "/dev/sdb";
  p.disk.model = "Stick\nforged line";
  // These are exactly 7634 MiB, or 7.46 GB, shown as 7.5. The expected swap of 763 MiB is a tenth
  // of that, rounded down, and 7634 - 512 - 763 = 6359 MiB leaves about 6.2 GB for root.
  p.disk.size = 8004829184;
  // A former live stick: the ISO's signatures on the disk, a FAT image in its second partition.
  p.signatures = {{"/dev/sdb2", 0x36, "vfat"},
                  {"/dev/sdb", 0x8001, "iso9660"},
                  {"/dev/sdb", 0x1fe, "PMBR"},
                  {"/dev/sdb\nforged", 0x0, "mac"}};
  const std::string text = qv::dry_run_plan_text(p);
  EXPECT_THAT(text, ::testing::HasSubstr("Boot mode: UEFI\n"));
  EXPECT_THAT(text, ::testing::HasSubstr(
                        "  /dev/sdb1  EFI: 512 MiB, EFI system; vfat, label EFI, at /boot/efi\n"
                        "  /dev/sdb2  swap: 763 MiB, Linux swap; swap, label swap\n"
                        "  /dev/sdb3  root: the rest, about 6.2 GB, Linux filesystem; ext4, "
                        "label quenvora, at /\n"));
  EXPECT_THAT(text, ::testing::HasSubstr(
                        "Boot loader: grub-install --target=x86_64-efi --removable, into the EFI "
                        "partition\n"));
  // The signatures keep the order of the vector and stand between the disk and the boot mode. The
  // line break in the last device name comes out as a backslash and an n, so it cannot start a
  // line.
  EXPECT_THAT(text,
              ::testing::HasSubstr("erased completely\n"
                                   "Would wipe vfat signature at offset 0x36 on /dev/sdb2\n"
                                   "Would wipe iso9660 signature at offset 0x8001 on /dev/sdb\n"
                                   "Would wipe PMBR signature at offset 0x1fe on /dev/sdb\n"
                                   "Would wipe mac signature at offset 0x0 on /dev/sdb\\nforged\n"
                                   "Boot mode: UEFI\n"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Old signatures: none found")));
  EXPECT_THAT(text, ::testing::HasSubstr(
                        "Boot chain: unsigned GRUB: the disk starts only with Secure Boot off\n"));
  // A model cannot add a line of its own.
  EXPECT_THAT(text, ::testing::HasSubstr("Disk: /dev/sdb (Stick\\nforged line, 7.5 GB)"));
}

// With shim and the signed GRUB in the tree the plan names the signed chain and Debian's option.
TEST(DryRunPlan, UefiWithTheSignedChain) {
  qv::DryRunPlan p = plan(qv::BootMode::Uefi);
  // The UEFI test above leaves this field alone and gets the unsigned text, so the signed chain
  // has to be set explicitly.
  p.chain = qv::BootLoaderChain::Signed;
  EXPECT_THAT(qv::dry_run_plan_text(p),
              ::testing::HasSubstr("Boot loader: grub-install --target=x86_64-efi --removable "
                                   "--uefi-secure-boot, into the EFI partition\n"
                                   "Boot chain: signed boot chain (shim, GRUB)\n"));
}

}  // namespace
