#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>
#include <string_view>

#include "disk/lsblk.h"

namespace qv {
namespace {

// Where the value about to be read belongs.
enum class Slot {
  Document,
  Blockdevices,
  Device,
  Children,
  Child,
  Name,
  Size,
  Text,
  Rm,
  Mount,   // a device's own "mountpoint": not in the schema, read leniently
  Nested,  // a child's own "children": not in the schema, read leniently
  Skip,
  Ended
};

enum class FrameKind { Root, Devices, Device, Children, Child };

// A key outside the schema that is read anyway; it may repeat and never rejects the document.
constexpr int kLenientKey = -2;

struct Frame {
  FrameKind kind;
  unsigned seen = 0;  // one bit per listed key met in this object
};

// A SAX reader rather than a DOM: the DOM keeps the last of two equal keys, and a repeated key
// must reject the document. Every callback returns false to stop at the first schema fault.
class LsblkReader {
 public:
  using Json = nlohmann::json;

  bool null() {
    if (skip_depth_ > 0) return true;
    switch (slot()) {
      case Slot::Size:
        *size_ = std::nullopt;
        return true;
      case Slot::Text:
        *text_ = std::nullopt;
        return true;
      case Slot::Children:
        device().children = std::nullopt;
        return true;
      case Slot::Rm:
        return set_rm(false);
      case Slot::Mount:
      case Slot::Nested:
      case Slot::Skip:
        return true;
      default:
        return false;
    }
  }

  bool boolean(bool value) {
    if (skip_depth_ > 0) return true;
    if (slot() == Slot::Rm) return set_rm(value);
    return passed_over();
  }

  bool number_unsigned(Json::number_unsigned_t value) {
    if (skip_depth_ > 0) return true;
    switch (slot()) {
      case Slot::Size:
        *size_ = value;
        return true;
      case Slot::Rm:
        return set_rm(value == 1);
      case Slot::Mount:
      case Slot::Nested:
      case Slot::Skip:
        return true;
      default:
        return false;
    }
  }

  // The reader gives signed numbers only to texts with a minus sign; "-0" is still zero.
  bool number_integer(Json::number_integer_t value) {
    if (skip_depth_ > 0) return true;
    switch (slot()) {
      case Slot::Size:
        if (value < 0) return false;
        *size_ = static_cast<std::uint64_t>(value);
        return true;
      case Slot::Rm:
        return set_rm(value == 1);
      case Slot::Mount:
      case Slot::Nested:
      case Slot::Skip:
        return true;
      default:
        return false;
    }
  }

  bool number_float(Json::number_float_t, const Json::string_t&) {
    if (skip_depth_ > 0) return true;
    if (slot() == Slot::Rm) return set_rm(false);
    return passed_over();
  }

  bool string(Json::string_t& value) {
    if (skip_depth_ > 0) {
      if (nested_mount_key_ && in_device()) device().other_mountpoints.push_back(std::move(value));
      if (nested_field_) *nested_field_ = std::move(value);
      nested_mount_key_ = false;
      nested_field_ = nullptr;
      return true;
    }
    switch (slot()) {
      case Slot::Name:
        *name_ = std::move(value);
        return true;
      case Slot::Text:
        *text_ = std::move(value);
        return true;
      case Slot::Rm:
        return set_rm(value.size() == 1 && value[0] == '1');
      case Slot::Mount:
        device().other_mountpoints.push_back(std::move(value));
        return true;
      case Slot::Nested:
      case Slot::Skip:
        return true;
      default:
        return false;
    }
  }

  bool binary(Json::binary_t&) { return false; }

  bool start_object(std::size_t) {
    if (skip_depth_ > 0) {
      nested_mount_key_ = false;
      nested_field_ = nullptr;
      // Each object right inside a child's "children" is a device built on that child.
      if (++skip_depth_ == 2 && reading_nested_) child().nested.emplace_back();
      return true;
    }
    switch (slot()) {
      case Slot::Document:
        frames_.push_back({FrameKind::Root});
        return true;
      case Slot::Device:
        output_.blockdevices.emplace_back();
        frames_.push_back({FrameKind::Device});
        return true;
      case Slot::Child:
        device().children->emplace_back();
        frames_.push_back({FrameKind::Child});
        return true;
      case Slot::Rm:
        set_rm(false);
        return skip_depth_ = 1, true;
      case Slot::Mount:
      case Slot::Nested:
      case Slot::Skip:
        return skip_depth_ = 1, true;
      default:
        return false;
    }
  }

  bool start_array(std::size_t) {
    if (skip_depth_ > 0) {
      nested_mount_key_ = false;
      nested_field_ = nullptr;
      return ++skip_depth_, true;
    }
    switch (slot()) {
      case Slot::Blockdevices:
        frames_.push_back({FrameKind::Devices});
        return true;
      case Slot::Children:
        device().children.emplace();
        frames_.push_back({FrameKind::Children});
        return true;
      case Slot::Rm:
        set_rm(false);
        return skip_depth_ = 1, true;
      case Slot::Nested:
        reading_nested_ = true;
        return skip_depth_ = 1, true;
      case Slot::Mount:
      case Slot::Skip:
        return skip_depth_ = 1, true;
      default:
        return false;
    }
  }

  bool key(Json::string_t& name) {
    if (skip_depth_ > 0) {
      // Volumes nested below a child are skipped, but where they are mounted still counts, and
      // the name and type of those built right on the child.
      nested_mount_key_ = name == "mountpoint";
      nested_field_ = nullptr;
      if (reading_nested_ && skip_depth_ == 2) {
        if (name == "name") nested_field_ = &child().nested.back().name;
        if (name == "type") nested_field_ = &child().nested.back().type;
      }
      return true;
    }
    int bit = -1;
    switch (frames_.back().kind) {
      case FrameKind::Root:
        bit = root_key(name);
        break;
      case FrameKind::Device:
        bit = device_key(name);
        break;
      case FrameKind::Child:
        bit = child_key(name);
        break;
      default:
        return false;
    }
    if (bit == kLenientKey) return true;
    if (bit < 0) {
      slot_ = Slot::Skip;
      return true;
    }
    unsigned& seen = frames_.back().seen;
    if (seen & (1u << bit)) return false;
    seen |= 1u << bit;
    return true;
  }

  bool end_object() {
    if (skip_depth_ > 0) return leave_skipped();
    // "name" is bit 0 of a device or child, "blockdevices" bit 0 of the root.
    if ((frames_.back().seen & 1u) == 0) return false;
    frames_.pop_back();
    if (frames_.empty()) slot_ = Slot::Ended;
    return true;
  }

  bool end_array() {
    if (skip_depth_ > 0) return leave_skipped();
    frames_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  bool complete() const { return slot_ == Slot::Ended; }
  LsblkOutput take() { return std::move(output_); }

 private:
  // Inside an array the slot is the array's element; inside an object the last key set it.
  Slot slot() const {
    if (!frames_.empty()) {
      if (frames_.back().kind == FrameKind::Devices) return Slot::Device;
      if (frames_.back().kind == FrameKind::Children) return Slot::Child;
    }
    return slot_;
  }

  LsblkDevice& device() { return output_.blockdevices.back(); }
  LsblkChild& child() { return device().children->back(); }

  bool in_device() const { return frames_.size() >= 3 && frames_[2].kind == FrameKind::Device; }

  // A scalar of a key outside the schema is passed over whatever its type.
  bool passed_over() const {
    return slot() == Slot::Skip || slot() == Slot::Mount || slot() == Slot::Nested;
  }

  bool leave_skipped() {
    nested_field_ = nullptr;
    if (--skip_depth_ == 0) reading_nested_ = false;
    return true;
  }

  bool set_rm(bool removable) {
    device().rm = removable;
    return true;
  }

  int expect(Slot slot, int bit) {
    slot_ = slot;
    return bit;
  }
  int expect_text(std::optional<std::string>& field, int bit) {
    text_ = &field;
    return expect(Slot::Text, bit);
  }

  // Keys are matched as views: the length check settles most comparisons without a memcmp.
  int root_key(std::string_view name) {
    return name == "blockdevices" ? expect(Slot::Blockdevices, 0) : -1;
  }

  int device_key(std::string_view name) {
    LsblkDevice& d = device();
    if (name == "name") return name_ = &d.name, expect(Slot::Name, 0);
    if (name == "size") return size_ = &d.size, expect(Slot::Size, 1);
    if (name == "type") return expect_text(d.type, 2);
    if (name == "model") return expect_text(d.model, 3);
    if (name == "serial") return expect_text(d.serial, 4);
    if (name == "rm") return expect(Slot::Rm, 5);
    if (name == "children") return expect(Slot::Children, 6);
    if (name == "mountpoint") return expect(Slot::Mount, kLenientKey);
    return -1;
  }

  int child_key(std::string_view name) {
    LsblkChild& c = child();
    if (name == "name") return name_ = &c.name, expect(Slot::Name, 0);
    if (name == "size") return size_ = &c.size, expect(Slot::Size, 1);
    if (name == "type") return expect_text(c.type, 2);
    if (name == "fstype") return expect_text(c.fstype, 3);
    if (name == "label") return expect_text(c.label, 4);
    if (name == "mountpoint") return expect_text(c.mountpoint, 5);
    if (name == "uuid") return expect_text(c.uuid, 6);
    if (name == "children") return expect(Slot::Nested, kLenientKey);
    return -1;
  }

  LsblkOutput output_;
  std::vector<Frame> frames_;
  Slot slot_ = Slot::Document;
  std::size_t skip_depth_ = 0;
  bool nested_mount_key_ = false;  // the skipped value being read belongs to a "mountpoint" key
  bool reading_nested_ = false;    // the skipped value is a child's "children"
  // The name or type of a nested device that the skipped string being read fills.
  std::optional<std::string>* nested_field_ = nullptr;
  // The field the pending value fills; valid until the object that owns it ends.
  std::string* name_ = nullptr;
  std::optional<std::uint64_t>* size_ = nullptr;
  std::optional<std::string>* text_ = nullptr;
};

}  // namespace

std::optional<LsblkOutput> parse_lsblk_output(std::string_view json) {
  LsblkReader reader;
  try {
    if (!nlohmann::json::sax_parse(json.begin(), json.end(), &reader)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!reader.complete()) return std::nullopt;
  return reader.take();
}

}  // namespace qv
