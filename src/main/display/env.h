#pragma once
// Environment defaults the wizard's window needs on the live system's bare X session. Each one is
// set only when the variable is unset or not valid UTF-8, so a user's own setting always wins.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Reads and writes of an environment, so the defaults can be checked on a map in tests.
class Environment {
 public:
  virtual ~Environment() = default;
  // The raw bytes of the variable, or nothing when it is unset.
  virtual std::optional<std::string> get(const std::string& name) const = 0;
  virtual void set(const std::string& name, const std::string& value) = 0;
};

// The installer's own process environment (getenv/setenv); programs started later inherit it.
class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) const override;
  void set(const std::string& name, const std::string& value) override;
};

struct EnvDefault {
  std::string_view name;
  std::string_view value;
};

// The variables and their defaults, in the order they are applied.
const std::vector<EnvDefault>& display_env_defaults();

// Gives every variable of display_env_defaults() its default, in order, when it has no usable
// value.
void apply_display_defaults(Environment& env);
// The same on the process environment.
void apply_display_defaults();

}  // namespace qv
