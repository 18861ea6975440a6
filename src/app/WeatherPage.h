// The page "Weather": a GRIB area, a spot forecast, a bulletin or the robot's index asked for
// in the robot's words, the request line shown as it goes with its size, sent or subscribed
// along the road every request takes; the user's subscriptions with their end. The requests,
// their checks and the estimate are weather/'s; this page shows them and forwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "replies/RepliesFile.h"
#include "weather/WeatherForm.h"
#include "weather/WeatherSubscriptions.h"
#include "weather/WorldOutline.h"

namespace tw {

class TfrmProps;

// Out of line, so that each of the page's many controls costs a call, not its strings' making.
Label MakeLabel(Component* parent, ComponentName name, const char* caption = "");
Edit MakeEdit(Component* parent, ComponentName name);
Button MakeButton(Component* parent, ComponentName name, const char* caption);

class WeatherPage {
public:
    WeatherPage(TfrmProps& form, TabSheet& page);

    TabSheet& page;
    RadioGroup optWeatherKind{&page, "optWeatherKind", "Forecast"};
    // The world with the area's box; a drag on it marks the area.
    Panel pnlWeatherMap{&page, "pnlWeatherMap"};
    Label lblWeatherModel = MakeLabel(&page, "lblWeatherModel", "&Model");
    ComboBox cboWeatherModel{&page, "cboWeatherModel"};
    RadioGroup optWeatherArea{&page, "optWeatherArea", "Area"};
    Label lblWeatherNorth = MakeLabel(&page, "lblWeatherNorth", "&North");
    Edit txtWeatherNorth = MakeEdit(&page, "txtWeatherNorth");
    Label lblWeatherSouth = MakeLabel(&page, "lblWeatherSouth", "Sou&th");
    Edit txtWeatherSouth = MakeEdit(&page, "txtWeatherSouth");
    Label lblWeatherWest = MakeLabel(&page, "lblWeatherWest", "&West");
    Edit txtWeatherWest = MakeEdit(&page, "txtWeatherWest");
    Label lblWeatherEast = MakeLabel(&page, "lblWeatherEast", "&East");
    Edit txtWeatherEast = MakeEdit(&page, "txtWeatherEast");
    Label lblWeatherLat = MakeLabel(&page, "lblWeatherLat", "Lat");
    Edit txtWeatherLat = MakeEdit(&page, "txtWeatherLat");
    Label lblWeatherLon = MakeLabel(&page, "lblWeatherLon", "Lon");
    Edit txtWeatherLon = MakeEdit(&page, "txtWeatherLon");
    Label lblWeatherMiles = MakeLabel(&page, "lblWeatherMiles", "nm");
    Edit txtWeatherMiles = MakeEdit(&page, "txtWeatherMiles");
    Label lblWeatherGrid = MakeLabel(&page, "lblWeatherGrid", "Gri&d");
    Edit txtWeatherGrid = MakeEdit(&page, "txtWeatherGrid");
    Label lblWeatherTimes = MakeLabel(&page, "lblWeatherTimes", "Hours");
    Edit txtWeatherTimes = MakeEdit(&page, "txtWeatherTimes");
    Label lblWeatherDays = MakeLabel(&page, "lblWeatherDays", "Days");
    Edit txtWeatherDays = MakeEdit(&page, "txtWeatherDays");
    Label lblWeatherStep = MakeLabel(&page, "lblWeatherStep", "Step");
    Edit txtWeatherStep = MakeEdit(&page, "txtWeatherStep");
    Label lblWeatherName = MakeLabel(&page, "lblWeatherName", "Name");
    Edit txtWeatherName = MakeEdit(&page, "txtWeatherName");
    GroupBox grpWeatherParams{&page, "grpWeatherParams", "Parameters"};
    std::vector<std::unique_ptr<CheckBox>> chkWeatherParam;
    Label lblWeatherError = MakeLabel(&page, "lblWeatherError");
    Label lblWeatherLine = MakeLabel(&page, "lblWeatherLine", "Request");
    Edit txtWeatherLine = MakeEdit(&page, "txtWeatherLine");
    Button btnWeatherCopy = MakeButton(&page, "btnWeatherCopy", "Cop&y");
    Button btnWeatherKeep = MakeButton(&page, "btnWeatherKeep", "&Keep");
    Label lblWeatherSize = MakeLabel(&page, "lblWeatherSize");
    Button btnWeatherSend = MakeButton(&page, "btnWeatherSend", "&Send");
    Button btnWeatherSubscribe = MakeButton(&page, "btnWeatherSubscribe", "Subscr&ibe");
    Label lblWeatherSubDays = MakeLabel(&page, "lblWeatherSubDays", "days");
    Edit txtWeatherSubDays = MakeEdit(&page, "txtWeatherSubDays");
    Label lblWeatherSubTime = MakeLabel(&page, "lblWeatherSubTime", "at");
    Edit txtWeatherSubTime = MakeEdit(&page, "txtWeatherSubTime");
    Label lblWeatherLast = MakeLabel(&page, "lblWeatherLast");
    ListBox lstWeatherSubs{&page, "lstWeatherSubs"};
    Button btnWeatherCancelSub = MakeButton(&page, "btnWeatherCancelSub", "Cance&l");
    Timer tmrWeather{&page, "tmrWeather", 6000};

    // The fields as they stand, and what they make.
    weather::WeatherFields Fields() const;
    weather::WeatherBuilt Built() const;
    // Shows the request line, its size and the first fault anew.
    void Refresh();
    // Reads weather.dat, WeatherLearned.Dat and Subscriptions.Dat once the program folder is
    // known (the first timer tick or use).
    void EnsureLoaded();
    void ShowSubscriptions();
    // What the last GRIB reply weighed beside its estimate.
    void ShowLastReply(long long estimated, long long real);
    // The newest `added` replies of `records` (newest first) that a check just brought: each
    // one from a robot without a matched request is matched to its weather request, and the
    // GRIB files it left in downloads teach the estimate. True when a record changed.
    bool RepliesArrived(std::vector<replies::ReplyRecord>& records, size_t added);

    void btnWeatherSendClick();
    void btnWeatherSubscribeClick();
    void btnWeatherCancelSubClick();
    void btnWeatherCopyClick();
    void btnWeatherKeepClick();

    // Draws the coasts and the area's box; the drag's phases (Panel::onDrag).
    void PaintMap(Canvas& canvas);
    void MapDrag(int phase, int x, int y);

    weather::WeatherData data;
    weather::WorldOutline outline;
    weather::MapView map;
    weather::LearnedBits learned;
    std::vector<weather::Subscription> subscriptions;

    // The size the answer to a command line of this page will weigh (a GRIB request; the
    // learned bits count); false for a line that is none.
    bool EstimateOfLine(const std::string& line, weather::SizeEstimate& estimate);

    void ModelChanged();
    // Loads on the first tick, and warns once a day of subscriptions about to end.
    void TimerTick();

private:
    // Writes Subscriptions.Dat anew and shows the list.
    void SubscriptionsChanged();
    // The robot that takes weather requests now; its forms are kept for the shown line.
    std::string FindRobot();
    // The request as the fields make it, the robot that takes weather requests and its forms
    // (kept for the shown line); false when the request has a fault.
    bool Prepare(weather::WeatherBuilt& built, std::string& robot);
    // The same with the request's command line in the robot's form; a form that cannot
    // take it is told the user, and false.
    bool PrepareSend(weather::WeatherBuilt& built, std::string& robot, std::string& line);
    // Hands a command line to the request road; true when it went or waits in the queue.
    bool Send(const std::string& robot, const std::string& line);
    // The mail form that carries a command line to the robot along the request road.
    std::string MailAddress(const std::string& robot, const std::string& line) const;
    TfrmProps& form_;
    bool loaded_ = false;
    int warnedDay_ = 0;
    // The robot's forms the shown line is written in: read when the page loads and at each
    // send, not at every key stroke.
    weather::WeatherForms shownForms_;
    bool dragging_ = false;
    int dragX_ = 0, dragY_ = 0;
};

}  // namespace tw
