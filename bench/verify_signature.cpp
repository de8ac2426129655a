// Verifies one file against a minisign signature file and public key file, as the updater
// does, so a script can measure its time and memory beside the minisign command line.
#include <cstdio>
#include <string>

#include "base/base64.h"
#include "os/files.h"
#include "updater/minisign.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FILE SIGNATURE.minisig PUBLIC_KEY.pub\n", argv[0]);
    return 2;
  }
  orvane::Result<std::string> signature = orvane::os::read_file(argv[2]);
  orvane::Result<std::string> public_key = orvane::os::read_file(argv[3]);
  if (!signature || !public_key) {
    std::fprintf(stderr, "%s\n", (!signature ? signature : public_key).error().text().c_str());
    return 1;
  }
  orvane::Status verified = orvane::updater::verify_update_signature_of_file(
      argv[1], orvane::base64::encode(*signature), orvane::base64::encode(*public_key));
  if (!verified) {
    std::fprintf(stderr, "%s\n", verified.error().text().c_str());
    return 1;
  }
  std::puts("verified");
  return 0;
}
