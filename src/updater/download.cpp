#include "updater/download.h"

#include "base/utf8.h"
#include "manifest/build_settings.h"
#include "os/files.h"
#include "updater/curl_runner.h"
#include "updater/minisign.h"

namespace orvane::updater {

std::string staging_dir(const std::string& data_dir) { return os::join_path(data_dir, "update-staging"); }

Result<std::string> download_update(const std::string& data_dir, const std::string& url,
                                    const std::string& signature, const std::string& curl) {
  std::string staging = staging_dir(data_dir);
  // A leftover from an earlier check goes first; if it cannot, the download proceeds into it.
  (void)os::remove_all(staging);
  ORVANE_TRY_STATUS(os::create_dir_all(staging, 0777));
  std::string archive = os::join_path(staging, "Orvane.app.tar.gz");
  if (!utf8::is_valid(archive)) return failure("path");
  ORVANE_TRY_STATUS(run_curl({"-o", archive, url}, curl));
  // Hashed from the file in one streamed pass, so memory stays flat for any archive size.
  ORVANE_TRY_STATUS(verify_update_signature_of_file(archive, signature, settings::updater_public_key()));
  return archive;
}

}  // namespace orvane::updater
