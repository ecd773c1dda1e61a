// Automatic backups: every configuration that arrives from a controller is kept as a
// settings file before anything else happens to it.
#pragma once

#include <cstdint>
#include <string>

// The folder the backups go to: KestaService/backups under the user's data folder
// ($XDG_DATA_HOME, by default ~/.local/share). Empty when there is no data folder.
std::string fBAK_BackupDir();

// Keeps image (size kImageNewSize or kImageOldSize, as received) as a settings file in the
// backup folder, named from the product, the software version and the local date and time,
// and logs the file's path. A backup that cannot be kept is logged and nothing else
// happens. Returns 1 when the backup was kept, else 0.
int fBAK_KeepBackup(const std::uint8_t* image, int size);
