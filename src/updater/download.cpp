#include "updater/download.h"

#include "base/utf8.h"
#include "os/files.h"
#include "updater/curl_runner.h"
#include "updater/minisign.h"
#include "updater/staging.h"

namespace orvane::updater {

Result<std::string> download_update(const std::string& data_dir, const std::string& url,
                                    const std::string& signature, const UpdaterConfig& config) {
  std::string folder = TRY(create_check_folder(data_dir));
  config.step_completed(UpdateStep::staging_created);
  std::string archive = os::join_path(folder, "Orvane.app.tar.gz");
  if (!utf8::is_valid(archive)) return failure("path");
  TRY(run_curl({"-o", archive, url}, config.curl, config.owner));
  config.step_completed(UpdateStep::downloaded);
  // Hashed from the file in one streamed pass, so memory stays flat for any archive size.
  TRY(verify_update_signature_of_file(archive, signature, config.public_keys));
  config.step_completed(UpdateStep::verified);
  return archive;
}

}  // namespace orvane::updater
