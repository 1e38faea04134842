// The OS codes our fault messages report ("(DOS Error 2)"); 0 is success. The file system maps
// its platform's errors onto these (see fs/file_system.h for the table).
#pragma once

namespace dok {

namespace os {
constexpr int kOk = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kInvalidHandle = 6;
constexpr int kNotEnoughMemory = 8;
constexpr int kWriteFault = 29;
constexpr int kReadFault = 30;
constexpr int kGeneralFailure = 31;
constexpr int kSharingViolation = 32;  // also access denied and read-only
constexpr int kFileExists = 80;
constexpr int kInvalidParameter = 87;
constexpr int kDiskFull = 112;
constexpr int kNameTooLong = 206;
constexpr int kNotARegularFile = 1920;  // a directory, device, FIFO or socket
}  // namespace os

}  // namespace dok
