// Reading depmod's files and walking the dependencies of the requested modules.
#include "install/boot/kernel_modules.h"

#include <fnmatch.h>

#include <algorithm>
#include <functional>
#include <ranges>

#include "sys/text.h"

namespace qv {
namespace {

// Turns the texts of depmod's files into a ModuleIndex and expands requests into a load order.
// Module names used as keys have passed through this function, so a lookup must normalise its side
// too, as resolve does. select_modules resolves each request and gives the modules found to visit;
// one Walk serves all requests, so a module that several of them reach is listed once.
std::string normalise(std::string_view name) {
  std::string out(name);
  std::ranges::replace(out, '-', '_');
  return out;
}

// Each line that is not empty or a comment. split_words treats a carriage return as space.
template <typename F>
void for_each_line(std::string_view text, F&& f) {
  for (std::string_view line : split_lines(text))
    if (!trim(line).empty() && line.front() != '#') f(line);
}

void parse_dep(std::string_view text, ModuleIndex& index) {
  for_each_line(text, [&](std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string name = module_name(line.substr(0, colon));
    if (name.empty()) return;
    // For "kernel/fs/ext4/ext4.ko.xz: kernel/fs/jbd2/jbd2.ko.xz" the path keeps its suffix under
    // the key "ext4", and the dependencies become {"jbd2"}. A module with nothing after the colon
    // still gets its path.
    index.path[name] = std::string(line.substr(0, colon));
    std::vector<std::string>& deps = index.deps[name];
    for (std::string_view dep : split_words(line.substr(colon + 1)))
      deps.push_back(module_name(dep));
  });
}

void parse_aliases(std::string_view text, std::vector<std::pair<std::string, std::string>>& out) {
  for_each_line(text, [&](std::string_view line) {
    const auto w = split_words(line);
    // The pattern stays as written because it is matched against the raw request: with '-' turned
    // into '_', "fs-ext4" would no longer match.
    if (w.size() == 3 && w[0] == "alias") out.emplace_back(std::string(w[1]), normalise(w[2]));
  });
}

void parse_softdep(std::string_view text, ModuleIndex& index) {
  for_each_line(text, [&](std::string_view line) {
    const auto w = split_words(line);
    if (w.size() < 2 || w[0] != "softdep") return;
    const std::string name = normalise(w[1]);
    // Words before the first "pre:" or "post:" have no list and are dropped. "softdep a pre: b c
    // post: d" gives a {b, c} before and {d} after. The words stay unnormalised since they may be
    // aliases, which resolve matches as patterns.
    std::vector<std::string>* into = nullptr;
    for (std::string_view word : w | std::views::drop(2)) {
      if (word == "pre:")
        into = &index.soft_pre[name];
      else if (word == "post:")
        into = &index.soft_post[name];
      else if (into != nullptr)
        into->emplace_back(word);
    }
  });
}

std::string read_optional(const IndexFileReader& read, std::string_view name) {
  auto text = read(name);
  // A file that cannot be read counts as empty and adds no entries.
  return text ? std::move(*text) : std::string();
}

// Without flags '*' also spans '/', and the pattern must cover the whole request, not a part of
// it.
bool matches(const std::string& pattern, const std::string& request) {
  return ::fnmatch(pattern.c_str(), request.c_str(), 0) == 0;
}

class Walk {
 public:
  Walk(const ModuleIndex& index, ModuleSelection& out) : index_(index), out_(out) {}

  // The modules a request names; none when it names a built-in module or nothing at all.
  std::vector<std::string> resolve(const std::string& request, bool record) {
    const std::string name = normalise(request);
    // A real module name wins over a built-in one, and both over aliases, so a plain name never
    // reaches the pattern scan.
    if (index_.path.contains(name)) return {name};
    if (index_.builtin.contains(name)) {
      // Only outer requests are recorded; frame passes false, so soft dependencies that resolve to
      // nothing leave no trace in the selection.
      if (record) out_.builtin.push_back(request);
      return {};
    }
    std::vector<std::string> found;
    // Several patterns may lead to one module, hence the duplicate check. Modules without a path
    // are left out, and the costlier pattern match comes last.
    for (const auto& [pattern, module] : index_.aliases)
      if (index_.path.contains(module) && std::ranges::find(found, module) == found.end() &&
          matches(pattern, request))
        found.push_back(module);
    if (!found.empty()) return found;
    const bool built_in = std::ranges::any_of(
        index_.builtin_aliases, [&](const auto& alias) { return matches(alias.first, request); });
    if (record) (built_in ? out_.builtin : out_.missing).push_back(request);
    return {};
  }

  // Each module after what it needs, as a depth-first walk would put them, with a stack of its
  // own: depmod's chains are short, but a hostile modules.dep may be 100 000 deep.
  void visit(const std::string& root) {
    // Names are marked when they go on the stack, not when they are listed. That ends cycles: if a
    // needs b and b needs a, visiting a meets a again under b, skips it and lists b, a.
    if (!seen_.insert(root).second) return;
    std::vector<Frame> stack;
    stack.push_back(frame(root));
    while (!stack.empty()) {
      Frame& top = stack.back();
      std::string next;
      if (top.next < top.before.size()) {
        next = top.before[top.next++];
      } else {
        // The module is listed once its "before" list is used up. The flag keeps it from being
        // listed again when the walk returns here for further "after" entries.
        if (!top.emitted) {
          out_.load_order.push_back(top.name);
          top.emitted = true;
        }
        if (top.next_after == top.after.size()) {
          stack.pop_back();
          continue;
        }
        next = top.after[top.next_after++];
      }
      // The push may move the stack's storage and leave top dangling, so next is a copy and top is
      // fetched anew each round. With b before a and c after it, the order comes out as b, a, c.
      if (seen_.insert(next).second) stack.push_back(frame(next));
    }
  }

 private:
  // A module on the walk's path: what loads before it ("pre:" soft dependencies, then
  // modules.dep's), what after it ("post:"), and how far each list has been walked.
  struct Frame {
    std::string name;
    std::vector<std::string> before, after;
    std::size_t next = 0, next_after = 0;
    bool emitted = false;
  };

  Frame frame(const std::string& name) {
    Frame f{name, {}, {}};
    if (auto it = index_.soft_pre.find(name); it != index_.soft_pre.end())
      for (const std::string& soft : it->second)
        for (std::string& m : resolve(soft, false)) f.before.push_back(std::move(m));
    // Dependencies without a path are dropped: every name in load_order must have one, because
    // stage_initramfs_modules looks it up with path.at, which throws otherwise.
    if (auto it = index_.deps.find(name); it != index_.deps.end())
      for (const std::string& dep : it->second)
        if (index_.path.contains(dep)) f.before.push_back(dep);
    if (auto it = index_.soft_post.find(name); it != index_.soft_post.end())
      for (const std::string& soft : it->second)
        for (std::string& m : resolve(soft, false)) f.after.push_back(std::move(m));
    return f;
  }

  const ModuleIndex& index_;
  ModuleSelection& out_;
  std::set<std::string> seen_;
};

}  // namespace

std::string module_name(std::string_view path) {
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so a bare file name is taken whole.
  std::string_view base = path.substr(path.rfind('/') + 1);
  // The compression suffix has to go before ".ko" can be seen at the end: "usb-storage.ko.xz"
  // becomes "usb-storage.ko", then "usb-storage", then "usb_storage".
  for (const ModuleCompression& c : kModuleCompressions)
    if (base.ends_with(c.suffix)) base.remove_suffix(c.suffix.size());
  if (base.ends_with(".ko")) base.remove_suffix(3);
  return normalise(base);
}

ModuleIndex parse_module_index(std::string_view dep, std::string_view alias,
                               std::string_view softdep, std::string_view builtin,
                               std::string_view builtin_alias) {
  ModuleIndex index;
  parse_dep(dep, index);
  parse_aliases(alias, index.aliases);
  parse_softdep(softdep, index);
  for_each_line(builtin,
                [&](std::string_view line) { index.builtin.insert(module_name(trim(line))); });
  parse_aliases(builtin_alias, index.builtin_aliases);
  return index;
}

std::expected<ModuleIndex, std::string> read_module_index(const IndexFileReader& read) {
  auto dep = read("modules.dep");
  if (!dep) return std::unexpected("modules.dep: " + dep.error());
  return parse_module_index(
      *dep, read_optional(read, "modules.alias"), read_optional(read, "modules.softdep"),
      read_optional(read, "modules.builtin"), read_optional(read, "modules.builtin.alias"));
}

ModuleSelection select_modules(const ModuleIndex& index, const std::vector<std::string>& requests) {
  ModuleSelection out;
  Walk walk(index, out);
  // Request order decides the load order except where a dependency has to come sooner.
  for (const std::string& request : requests)
    for (const std::string& module : walk.resolve(request, true)) walk.visit(module);
  return out;
}

}  // namespace qv
