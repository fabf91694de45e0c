// The command tail through the parameter split, SwitchPresent and SwitchValue, and the driver's
// decision on it. The first byte is one more switch letter to ask about; the rest, cut at NUL
// bytes, are the arguments.
//
// Checked against a model written from the rules: the tail is the arguments joined with one
// blank each and cut to 127 bytes, split at every run of bytes 0x00-0x20; a value never reaches
// past the tail, so it never comes near 255 bytes; and the run ends with the usage screen, the
// switch-order screen or (in an empty directory) the missing door file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/runtime.h"
#include "switches/switches.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_env.h"

namespace karvo::fuzz {
namespace {

std::vector<std::string> ModelParameters(const std::vector<std::string>& arguments) {
  std::string tail;
  for (size_t i = 0; i < arguments.size(); ++i) tail += (i > 0 ? " " : "") + arguments[i];
  tail = Cut(tail, 127);
  std::vector<std::string> parameters;
  std::string current;
  for (unsigned char byte : tail + ' ') {
    if (byte > 0x20) {
      current += static_cast<char>(byte);
    } else if (!current.empty()) {
      parameters.push_back(current);
      current.clear();
    }
  }
  return parameters;
}

unsigned char Lower(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 0x20) : byte;
}

// Index (from 1) of the first parameter that is the switch, else 0.
size_t ModelFind(const std::vector<std::string>& parameters, unsigned char letter) {
  for (size_t i = 0; i < parameters.size(); ++i) {
    const std::string& p = parameters[i];
    if (p.size() >= 2 && (p[0] == '-' || p[0] == '/') &&
        Lower(static_cast<unsigned char>(p[1])) == Lower(letter))
      return i + 1;
  }
  return 0;
}

std::string ModelValue(const std::vector<std::string>& parameters, unsigned char letter) {
  size_t index = ModelFind(parameters, letter);
  if (index == 0) return "";
  std::string rest = parameters[index - 1].substr(2);
  const std::string openings = "'\"[";
  const std::string closings = "'\"]";
  size_t kind = rest.empty() ? std::string::npos : openings.find(rest[0]);
  if (kind == std::string::npos) return rest;
  char closing = closings[kind];
  std::string value = rest.substr(1);
  if (value.find(closing) != std::string::npos) return value.substr(0, value.size() - 1);
  for (size_t j = index; j < parameters.size(); ++j) {
    value += " " + parameters[j];
    if (parameters[j].back() == closing) return value.substr(0, value.size() - 1);
  }
  return value;
}

}  // namespace
}  // namespace karvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace karvo;
  using namespace karvo::fuzz;
  if (size == 0) return 0;
  const unsigned char extra_letter = data[0];
  std::vector<std::string> arguments(1);
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0)
      arguments.emplace_back();
    else
      arguments.back() += static_cast<char>(data[i]);
  }

  const std::vector<std::string> parameters = ModelParameters(arguments);
  TestEnv env;
  env.arguments = arguments;
  StartRun(&env);

  Check(ParameterCount() == static_cast<int>(parameters.size()), "the parameter count");
  for (size_t i = 0; i < parameters.size(); ++i) {
    if (ParameterText(static_cast<int>(i + 1)).View() != parameters[i])
      Fail("parameter " + std::to_string(i + 1) + " is not \"" + parameters[i] + "\"");
  }
  Check(ParameterText(ParameterCount() + 1).Empty(), "a parameter past the count is empty");

  for (unsigned char letter :
       {static_cast<unsigned char>('?'), static_cast<unsigned char>('H'),
        static_cast<unsigned char>('B'), static_cast<unsigned char>('N'), extra_letter}) {
    const std::string want = ModelValue(parameters, letter);
    Check(SwitchPresent(letter) == (ModelFind(parameters, letter) != 0), "SwitchPresent");
    ShortText value = SwitchValue(letter);
    Check(value.Length() <= 127, "a switch value longer than the command tail");
    if (value.View() != want)
      Fail(std::string("the value of switch ") + static_cast<char>(letter) + " is not \"" + want +
           "\"");
  }

  // The whole run in an empty directory: it can only end with one of the two screens or with
  // the door file missing.
  const ScratchScope scratch;
  const bool usage = ModelFind(parameters, '?') || ModelFind(parameters, 'H') ||
                     !ModelFind(parameters, 'B') || !ModelFind(parameters, 'N');
  const bool order = !usage && Lower(static_cast<unsigned char>(parameters[0][1])) != 'b';
  TestEnv run_env;
  run_env.arguments = arguments;
  const int code = RunInProcess(run_env, [] { RunProgram(); });
  int lines = 0;
  for (char byte : run_env.console) lines += byte == '\n';
  if (usage) {
    Check(code == 2 && lines == 10, "the plain usage screen: ten lines and exit code 2");
  } else if (order) {
    Check(code == 2 && lines == 12, "the switch-order screen: twelve lines and exit code 2");
  } else {
    Check(code == 1 && lines == 2, "no door file: two lines and exit code 1");
  }
  return 0;
}
