/*
 * One process-wide table, built on first call, empty until fc_emu_media installs its functions.
 */
#include "media_files.h"

namespace emu {

MediaFiles& media_files() {
  static MediaFiles files;
  return files;
}

}  // namespace emu
