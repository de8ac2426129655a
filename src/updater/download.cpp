#include "updater/download.h"

#include "base/utf8.h"
#include "manifest/data_folder.h"
#include "os/files.h"
#include "updater/curl_runner.h"
#include "updater/minisign.h"

namespace orvane::updater {

Result<std::string> download_update(const std::string& data_dir, const std::string& url,
                                    const std::string& signature, const UpdaterConfig& config) {
  std::string staging = manifest::DataFolder(data_dir).update_staging();
  // A leftover from an earlier check goes first; if it cannot, the download proceeds into it.
  (void)os::remove_all(staging);
  TRY(os::create_dir_all(staging, 0777));
  std::string archive = os::join_path(staging, "Orvane.app.tar.gz");
  if (!utf8::is_valid(archive)) return failure("path");
  TRY(run_curl({"-o", archive, url}, config.curl, config.owner));
  // Hashed from the file in one streamed pass, so memory stays flat for any archive size.
  TRY(verify_update_signature_of_file(archive, signature, config.public_key));
  return archive;
}

}  // namespace orvane::updater
