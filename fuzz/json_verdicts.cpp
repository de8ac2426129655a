// Reads file paths, one a line, and prints for each the JSON reader's verdict: "accept" or
// "reject {description}". run-fuzzers holds these against another reader's verdicts.
#include <iostream>
#include <string>
#include <variant>

#include "base/json_reader.h"
#include "os/files.h"

int main() {
  using namespace orvane;
  std::string path;
  while (std::getline(std::cin, path)) {
    Result<std::string> bytes = os::read_file(path);
    if (!bytes) {
      std::cerr << path << ": " << bytes.error() << "\n";
      return 2;
    }
    auto result = json::parse(*bytes);
    if (const auto* error = std::get_if<json::ParseError>(&result)) {
      std::cout << "reject " << error->text() << "\n";
    } else {
      std::cout << "accept\n";
    }
  }
  return 0;
}
