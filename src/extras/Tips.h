// The "Tip of the Day" window and the tips file "tips.dat": one tip per line, a help topic
// number, a comma and the tip text.
#pragma once

#include <string>
#include <vector>

#include "platform/Controls.h"

namespace tw {

class TfrmProps;

// The tip window. It exists only while it is shown: its creation loads "tips.dat" afresh and
// moves on to the next tip.
class TfrmTips : public Form {
  public:
    explicit TfrmTips(TfrmProps& mainForm);

    Image Image1{this, "Image1"};
    Label Label1{this, "Label1", "Did you know?"};
    StaticText StaticText1{this, "StaticText1"};
    Button btnOk{this, "btnOk", "&Ok"};
    Button btnNext{this, "btnNext", "&Next"};
    Button btnPrevious{this, "btnPrevious", "&Previous"};
    Button btnHelp{this, "btnHelp", "&Help"};
    CheckBox chkShowTips{this, "chkShowTips", "Show these tips"};

    // The lines of tips.dat, numbered from 0.
    std::vector<std::string> TipList;
    // The help topic of the tip shown; 0 for none.
    int TipHelpTopic = 0;

    // Handlers. Each may raise (a settings write refused, a help topic that is no number);
    // the window's events run them so that such an error goes to the application-wide report.
    void FormCreate();
    void btnNextClick();
    void btnPreviousClick();
    void btnHelpClick();
    void btnOkClick();
    void chkShowTipsClick();

  private:
    // Loads tips.dat into TipList; raises when the file is missing or cannot be read.
    void LoadTips();
    // Shows the tip at TipNumber and enables Help when it has a topic.
    void DisplayTip();
    void LayoutControls();

    TfrmProps& mainForm_;
};

// Shows the next tip in the modal tip window, unless one is showing already. The tray icon is
// taken away while the window is open.
void ShowTip(TfrmProps& mainForm);

}  // namespace tw
