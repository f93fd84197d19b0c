// What the window system sets up while the toolkit starts, for a run that
// opens no window.
#pragma once

namespace fwc {

// For a hidden run, the toolkit starts without OpenGL: GTK otherwise probes
// the display's GL visuals when it opens the display, which loads the GL
// driver (Mesa and its compiler: some 50 MiB on a display that no GL
// program has used yet), and no window of a hidden run draws with GL. The
// switch is the environment variable GDK_GL=disable, read once while the
// toolkit starts; Restore (or the destructor) puts the variable back as it
// was, so the programs started later (the browser, file handlers) do not
// inherit it. A GDK_GL the user set is left alone.
class HiddenToolkitStart {
 public:
  explicit HiddenToolkitStart(bool hidden);
  ~HiddenToolkitStart() { Restore(); }
  HiddenToolkitStart(const HiddenToolkitStart &) = delete;
  HiddenToolkitStart &operator=(const HiddenToolkitStart &) = delete;

  // Call once the toolkit has started.
  void Restore();

 private:
  bool set_ = false;
};

}  // namespace fwc
