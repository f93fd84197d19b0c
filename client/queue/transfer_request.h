// What a new transfer entry is made from: a receive request (a download
// into this machine) or a send request (an upload from it). Every choice
// has a name and its usual value as default, so that a caller fills only
// what differs.
#pragma once

#include <string>
#include <vector>

struct Schedule;

namespace fwc {

struct ReceiveRequest {
  // The URL of one file; unused when files holds two names or more.
  const char *source = nullptr;
  // Two URLs or more: one entry that receives these files one by one.
  std::vector<std::string> files;
  std::string status_file;                  // gets the entry's status codes; empty: none
  bool remove_on_error = false;             // the entry goes once it fails for good
  const char *local_destination = nullptr;  // null: the engine picks the place
  const Schedule *schedule = nullptr;       // null: transfer as soon as possible
  bool move = false;                        // move and remove_parent: the engine's move flags
  bool remove_parent = false;
  bool refuse_duplicate = false;  // the engine refuses a source already queued
  bool update_views = true;       // the Manager's views are told of the new entry
  bool ask_schedule = false;      // the user edits the schedule first (cancel: no entry)
};

struct SendRequest {
  const char *destination_url = nullptr;
  // The local file; unused when files holds two names or more.
  const char *local = nullptr;
  // Two local files or more: one entry that sends these files one by one.
  std::vector<std::string> files;
  std::string status_file;             // gets the entry's status codes; empty: none
  bool remove_on_error = false;        // the entry goes once it fails for good
  const Schedule *schedule = nullptr;  // null: transfer as soon as possible
  bool move = false;                   // move and remove_parent: the engine's move flags
  bool remove_parent = false;
  bool update_views = true;   // the Manager's views are told of the new entry
  bool ask_schedule = false;  // the user edits the schedule first (cancel: no entry)
};

}  // namespace fwc
