// The wxWidgets application object of fwclient.
#include <wx/wx.h>

class FerrowynApp : public wxApp {
 public:
  bool OnInit() override { return false; }
};

wxIMPLEMENT_APP(FerrowynApp);
