// Fuzz target: configuration texts and saved schedules. A text is read
// with the default rules and with delimited, sectioned ConfigSpecs; what was read
// is written, and the written text read and written again must come out the
// same (a file loaded and saved unchanged stays as it is).
// A schedule record is read, described, written and read again, and the
// second copy must be equivalent to the first.
//
// Built with -DFUZZ_WRITE_SEEDS this file is instead a small program that
// writes schedule records into a folder, part of the seed corpus.
#include <fwsdk/Config.h>
#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Time.h>
#include <fwsdk/Traverse.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "fuzz/fuzz_traverse.h"

namespace {

int section_opens(int count, char **fields) { return count >= 1 && fields[0][0] == '[' ? 1 : 0; }

ConfigSpec *new_spec(int choice) {
  if (choice == 0) return nullptr;  // the default rules
  ConfigSpec *spec = ConfigSpec_Start();
  if (spec == nullptr) return nullptr;
  ConfigSpec_SetLineComment(spec, choice == 1 ? ";" : "//");
  ConfigSpec_SetFieldDelimiter(spec, choice == 1 ? ',' : '|');
  ConfigSpec_SetMinFields(spec, 1);
  ConfigSpec_SetMaxFields(spec, 6);
  ConfigSpec_SetLastFieldGrab(spec, choice == 2);
  ConfigSpec_SetCaseSensitive(spec, choice == 2);
  ConfigSpec_SetSectionMethod(spec, section_opens);
  ConfigSpec_End(spec);
  return spec;
}

// What Config_Write stores for the config (it replaces the file, so the
// path is opened again to read it); empty when it fails.
std::string written_text(Config *config) {
  char native[] = "/tmp/fwsdk-config-XXXXXX";
  const int made = ::mkstemp(native);
  if (made < 0) return std::string();
  ::close(made);
  std::string text;
  if (Config_Write(config, (std::string("/C|") + native).c_str()) == Err_None) {
    if (FILE *f = std::fopen(native, "rb")) {
      char buffer[4096];
      size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      std::fclose(f);
    }
  }
  ::unlink(native);
  return text;
}

void read_config(const fwfuzz::Input &input, int choice) {
  ConfigSpec *spec = new_spec(choice);
  Config *config = Config_New(spec);
  if (config == nullptr) {
    ConfigSpec_Delete(spec);
    return;
  }
  // A configuration file is text: a NUL byte ends what a field can hold, so
  // the round trip is checked on texts without one.
  std::string bytes = input.text();
  const bool has_nul = bytes.find('\0') != std::string::npos;
  Stream *text = MemoryStream_New(static_cast<uint32_t>(bytes.size()), bytes.data());
  const Err read = Config_ReadStream(config, text);
  Stream_Delete(text);
  if (read == Err_None && !has_nul) {
    const std::string first = written_text(config);
    if (!first.empty()) {
      Config *again = Config_New(spec);
      if (again != nullptr) {
        Stream *saved = MemoryStream_New(static_cast<uint32_t>(first.size()), first.data());
        FUZZ_CHECK(Config_ReadStream(again, saved) == Err_None);
        Stream_Delete(saved);
        FUZZ_CHECK(written_text(again) == first);
        Config_Delete(again);
      }
    }
  }
  Config_Delete(config);
  ConfigSpec_Delete(spec);
}

int traverse_schedule(Traverse *t, void *data) {
  return Traverse_Schedule(t, static_cast<Schedule **>(data));
}

Schedule *read_schedule(int order, uint32_t size, const void *bytes) {
  Schedule *schedule = nullptr;
  fwfuzz::read_record(order, bytes, size, traverse_schedule, &schedule);
  return schedule;
}

std::vector<uint8_t> write_schedule(int order, Schedule *schedule) {
  return fwfuzz::written_record(order, traverse_schedule, &schedule);
}

void read_schedule_record(const fwfuzz::Input &input, int order) {
  Schedule *schedule = read_schedule(order, static_cast<uint32_t>(input.rest_size()), input.rest());
  if (schedule == nullptr) return;
  const int length = Schedule_GetDescription(schedule, nullptr, nullptr);
  if (length >= 0) {
    std::vector<char> text(static_cast<size_t>(length) + 1);
    FUZZ_CHECK(Schedule_GetDescription(schedule, nullptr, text.data()) == length);
  }
  const Time now = {1700000000, 0};
  Time next{};
  Schedule_NextEventTime(schedule, &now, &next);
  const std::vector<uint8_t> bytes = write_schedule(order, schedule);
  FUZZ_CHECK(!bytes.empty());
  Schedule *again = read_schedule(order, static_cast<uint32_t>(bytes.size()), bytes.data());
  FUZZ_CHECK(again != nullptr);
  FUZZ_CHECK(Schedule_IsEquivalent(schedule, again));
  Schedule_Delete(again);
  Schedule_Delete(schedule);
}

}  // namespace

#ifndef FUZZ_WRITE_SEEDS

FUZZ_TARGET(config) {
  const fwfuzz::Input input{data, size};
  const int choice = input.choice(5);
  if (choice < 3)
    read_config(input, choice);
  else
    read_schedule_record(input, choice == 3 ? TraverseOrder_Native : TraverseOrder_Network);
  return 0;
}

#else

// Schedule records of each event kind, in both byte orders.
int main(int argc, char **argv) {
  if (argc < 2) return 2;
  Schedule *schedule = Schedule_New();
  const Time start = {1700000000, 0};
  ScheduleEvent absolute{}, repeat{}, limit{}, pair{};
  ScheduleEvent_SetAbsolute(&start, &absolute);
  ScheduleEvent_SetRepeat(&start, 3600, &repeat);
  TimeData at{2024, 5, 3, 17, 9, 30, 0, 0};
  ScheduleEvent_SetLimit(ScheduleLimit_Hour | ScheduleLimit_Minute | ScheduleLimit_Weekday, &at,
                         &limit);
  ScheduleEvent_SetInclusion(&repeat, &limit, &pair);
  for (const ScheduleEvent *event : {&absolute, &repeat, &limit, &pair})
    Schedule_AddEvent(schedule, nullptr, event);
  int written = 0;
  for (int order : {TraverseOrder_Native, TraverseOrder_Network}) {
    std::vector<uint8_t> bytes = write_schedule(order, schedule);
    const std::string path = std::string(argv[1]) + "/schedule-" + std::to_string(order);
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
      const unsigned char choice = order == TraverseOrder_Native ? 3 : 4;
      std::fwrite(&choice, 1, 1, f);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
      ++written;
    }
  }
  Schedule_Delete(schedule);
  return written == 2 ? 0 : 1;
}

#endif
