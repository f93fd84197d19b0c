// Paths and small files of the desktop program. "Native" paths are the
// system's own (the Windows-form paths of the program's dialogs and
// command line); the SDK takes its own path form (File.h).
#pragma once

#include <cstddef>
#include <string>

namespace fwc {

// The native path of an SDK standard folder (File.h numbers). On failure
// "--error--", reported through Error.
std::string GetSystemDirPath(int directory);
// SDK path -> native path (the text itself when it cannot be converted).
std::string NativeOfSdkPath(const std::string &sdk_path);
// A local path in either form -> native path: an SDK path (a drive letter
// and '|' after the first slash, "/C|/home") converted by NativeOfSdkPath,
// any other text kept as it is.
std::string NativeOfLocalPath(const std::string &path);
// Native path -> SDK path (the text itself when it cannot be converted).
std::string DosPathToFileName(const std::string &path);
// The text with every SDK path in it ("/C|/home/u/a.bin", a drive letter
// and '|' after a slash at the start of a word) in its native form
// ("/home/u/a.bin"): texts of the SDK shown to the user name files as the
// system does. A drive that has no native folder stays as it is.
std::string NativePathsInText(const std::string &text);
// The SDK path of a joined with b, both converted first; empty when the
// result does not fit.
std::string JoinDosPaths(const std::string &a, const std::string &b);
// The program of a shell command: the text between a leading double quote
// and the next one, else the text up to the first blank.
std::string GetCommandProgram(const std::string &command_line);
// The drive ("C:") of a drive path; for "\\server\share\folder..." the path
// cut after the share name; else (native paths included) an empty text.
std::string GetDriveOrShareRoot(const std::string &path);
// 4 for an empty path, else the file deleted (File_Unlink) and 0.
int DeleteDosFile(const std::string &path);
// Writes every byte to the descriptor, again after an interrupted write;
// false with errno set on an error.
bool WriteAllBytes(int fd, const char *data, size_t size);
// Creates the file anew (native path) and writes the text; length -1 takes
// the whole text. 0, or 1 after reporting the error through Error.
int WriteTextFile(const std::string &path, const char *text, long length);
// Whether the Entrust library "entapi32.dll" lies in a folder of the PATH
// variable, the program's folder or the system folder.
bool IsEntrustAvailable();

}  // namespace fwc
