#include "updater/minisign.h"

#include <sodium.h>

#include <utility>

#include "os/files.h"
#include "os/mapped_file.h"
#include "updater/minisign_format.h"
#include "updater/trusted_keys.h"

namespace orvane::updater {
namespace {

// The size the command-line verifier reads in: larger chunks were no faster (a mapping per
// window was slower still), and smaller memory is what the prehashed form is for.
constexpr size_t kHashChunkSize = 1 << 16;

Status init_sodium() {
  // A function-local static makes the one initialisation safe from any thread.
  static const int result = sodium_init();
  if (result < 0) return failure("The cryptography library could not be initialised");
  return ok();
}

/// The key and the signature, both read before anything touches the archive.
struct Verification {
  PublicKey key;
  SignatureText signature;
};

Result<Verification> prepare(std::string_view signature_base64, const std::vector<std::string>& public_keys_base64) {
  TRY(init_sodium());
  // Every trusted key must read, whichever the signature names: a damaged build setting
  // shows at the first check, not at the first release signed by that key.
  for (const std::string& key : public_keys_base64) TRY(read_public_key(key));
  SignatureText signature = TRY(read_signature(signature_base64));
  PublicKey key = TRY(trusted_key_for(signature, public_keys_base64));
  return Verification{key, std::move(signature)};
}

bool signature_holds(const std::array<uint8_t, 64>& signature, std::string_view message, const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.key.data()) == 0;
}

/// `message` is the archive itself for the legacy form and its digest for the prehashed one.
Status check_signatures(const Verification& verification, std::string_view message) {
  const SignatureText& text = verification.signature;
  std::string global_message(reinterpret_cast<const char*>(text.signature.data()), text.signature.size());
  global_message += text.trusted_comment;
  if (!signature_holds(text.signature, message, verification.key) ||
      !signature_holds(text.global_signature, global_message, verification.key)) {
    return failure("The signature verification failed");
  }
  return ok();
}

std::string_view as_text(const std::array<uint8_t, crypto_generichash_BYTES_MAX>& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

void hash_update(crypto_generichash_state& state, std::string_view bytes) {
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

Status verify_update_signature(std::string_view archive_bytes, std::string_view signature_base64,
                               std::string_view public_key_base64) {
  return verify_update_signature(archive_bytes, signature_base64, std::vector{std::string(public_key_base64)});
}

Status verify_update_signature_of_file(const std::string& archive_path, std::string_view signature_base64,
                                       std::string_view public_key_base64) {
  return verify_update_signature_of_file(archive_path, signature_base64, std::vector{std::string(public_key_base64)});
}

Status verify_update_signature(std::string_view archive_bytes, std::string_view signature_base64,
                               const std::vector<std::string>& public_keys_base64) {
  const Verification verification = TRY(prepare(signature_base64, public_keys_base64));
  if (!verification.signature.prehashed) return check_signatures(verification, archive_bytes);
  std::array<uint8_t, crypto_generichash_BYTES_MAX> digest;
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(archive_bytes.data()),
                     archive_bytes.size(), nullptr, 0);
  return check_signatures(verification, as_text(digest));
}

Status verify_update_signature_of_file(const std::string& archive_path, std::string_view signature_base64,
                                       const std::vector<std::string>& public_keys_base64) {
  const Verification verification = TRY(prepare(signature_base64, public_keys_base64));
  if (!verification.signature.prehashed) {
    // The legacy form signs the whole archive as one message, so it must be seen whole; a
    // mapping shows it without copying it into memory of our own.
    const os::MappedFile archive = TRY(os::map_file(archive_path));
    return check_signatures(verification, archive.bytes());
  }
  crypto_generichash_state state;
  std::array<uint8_t, crypto_generichash_BYTES_MAX> digest;
  crypto_generichash_init(&state, nullptr, 0, digest.size());
  TRY(os::read_file_in_chunks(archive_path, kHashChunkSize,
                              [&](std::string_view chunk) { hash_update(state, chunk); }));
  crypto_generichash_final(&state, digest.data(), digest.size());
  return check_signatures(verification, as_text(digest));
}

}  // namespace orvane::updater
