#include "app/WeatherPage.h"

#include "app/FormCall.h"
#include "app/Globals.h"
#include "app/RepliesPage.h"
#include "app/SendingPages.h"
#include "app/Settings.h"
#include "app/props.h"
#include "base/Diagnostics.h"
#include "lists/Lists.h"
#include "platform/FileSystem.h"
#include "seat/UserSeat.h"
#include "servers/ServerDefinitions.h"
#include "util/Text.h"
#include "util/Trim.h"
#include "weather/Grib1Reader.h"
#include "weather/Joined.h"
#include "weather/WeatherReplies.h"

namespace tw {

namespace {

using namespace weather;

constexpr int kParamBoxes = 12;
constexpr int kDefaultMaxKB = 100;

// Where the message of a fault sits: beside its field, in the right column under the map
// (down to the parameters' box), or right of the bulletin's name for the lower rows.
struct FaultPlace {
    const char* field;
    short left, top;
};
const FaultPlace kFaultPlaces[] = {
    {"north", 412, 118},  {"south", 412, 118},    {"west", 412, 118},     {"east", 412, 118},
    {"area", 412, 118},   {"position", 412, 146}, {"distance", 412, 146}, {"grid", 412, 174},
    {"times", 412, 174},  {"days", 412, 174},     {"step", 412, 174},     {"name", 208, 202},
    {"params", 208, 202}, {"model", 208, 202},
};

// The robot that takes weather requests: the pages robot when it has the forms, else the
// first robot of "Servers" that has them.
bool TakesWeather(const std::string& name, Robot& robot) {
    if (name.empty()) return false;
    robot = ReadRobot(name);
    return !Trim(robot.weatherSend).empty();
}

// The robot in `robot`, or an empty one when none has the forms.
void FindWeatherRobot(const TfrmProps& form, Robot& robot) {
    if (TakesWeather(form.cboHTTPServersPages.text(), robot)) return;
    for (const ComboBox* list :
         {&form.cboHTTPServersPages, &form.cboHTTPServersBinary, &form.cboFTPservers})
        for (const std::string& name : list->items())
            if (TakesWeather(name, robot)) return;
    robot = Robot();
}

WeatherForms FormsOf(const Robot& robot) {
    return {robot.weatherSend, robot.weatherSubscribe, robot.weatherCancel};
}

int Today() {
    return static_cast<int>(platform().now());
}

// The page's handlers as the main window's one handler type (FormCall), so that they share its
// std::function code instead of a manager and an invoker per lambda.
void RefreshPage(TfrmProps& f) {
    f.weatherPage.Refresh();
}

}  // namespace

Label MakeLabel(Component* parent, ComponentName name, const char* caption) {
    return Label(parent, name, caption);
}
Edit MakeEdit(Component* parent, ComponentName name) {
    return Edit(parent, name);
}
Button MakeButton(Component* parent, ComponentName name, const char* caption) {
    return Button(parent, name, caption);
}

WeatherPage::WeatherPage(TfrmProps& form, TabSheet& sheet) : page(sheet), form_(form) {
    // Where each control sits on the page (pixels at 96 DPI), in the order the page declares
    // them, which is the order they joined the page. The right column beside the fields holds
    // the message of a field that is wrong, on the field's row.
    static const short kBounds[][4] = {
        {8, 4, 400, 40},      // optWeatherKind
        {410, 4, 198, 100},   // pnlWeatherMap
        {8, 53, 44, 16},      // lblWeatherModel
        {54, 50, 250, 200},   // cboWeatherModel
        {8, 76, 400, 38},     // optWeatherArea
        {8, 121, 40, 16},     // lblWeatherNorth
        {50, 118, 50, 22},    // txtWeatherNorth
        {108, 121, 40, 16},   // lblWeatherSouth
        {150, 118, 50, 22},   // txtWeatherSouth
        {208, 121, 40, 16},   // lblWeatherWest
        {250, 118, 50, 22},   // txtWeatherWest
        {308, 121, 40, 16},   // lblWeatherEast
        {350, 118, 50, 22},   // txtWeatherEast
        {8, 149, 40, 16},     // lblWeatherLat
        {50, 146, 70, 22},    // txtWeatherLat
        {128, 149, 30, 16},   // lblWeatherLon
        {160, 146, 80, 22},   // txtWeatherLon
        {248, 149, 24, 16},   // lblWeatherMiles
        {274, 146, 50, 22},   // txtWeatherMiles
        {8, 177, 40, 16},     // lblWeatherGrid
        {50, 174, 50, 22},    // txtWeatherGrid
        {108, 177, 40, 16},   // lblWeatherTimes
        {150, 174, 110, 22},  // txtWeatherTimes
        {268, 177, 32, 16},   // lblWeatherDays
        {302, 174, 30, 22},   // txtWeatherDays
        {338, 177, 30, 16},   // lblWeatherStep
        {370, 174, 30, 22},   // txtWeatherStep
        {8, 205, 50, 16},     // lblWeatherName
        {60, 202, 140, 22},   // txtWeatherName
        {8, 228, 600, 68},    // grpWeatherParams
        {208, 202, 400, 26},  // lblWeatherError
        {8, 305, 56, 16},     // lblWeatherLine
        {66, 302, 390, 22},   // txtWeatherLine
        {462, 301, 70, 24},   // btnWeatherCopy
        {538, 301, 70, 24},   // btnWeatherKeep
        {66, 331, 240, 16},   // lblWeatherSize
        {310, 327, 64, 24},   // btnWeatherSend
        {380, 327, 72, 24},   // btnWeatherSubscribe
        {490, 331, 30, 16},   // lblWeatherSubDays
        {458, 328, 30, 22},   // txtWeatherSubDays
        {522, 331, 16, 16},   // lblWeatherSubTime
        {540, 328, 68, 22},   // txtWeatherSubTime
        {8, 354, 600, 16},    // lblWeatherLast
        {8, 372, 522, 40},    // lstWeatherSubs
        {538, 372, 70, 24},   // btnWeatherCancelSub
    };
    const auto& children = page.children();
    size_t at = 0;
    while (at < children.size() && children[at] != &optWeatherKind) ++at;
    for (const auto& b : kBounds) {
        while (!children[at]->isControl()) ++at;
        static_cast<Control*>(children[at++])->setBounds(b[0], b[1], b[2], b[3]);
    }
    for (int i = 0; i < kParamBoxes; ++i) {
        auto box = std::make_unique<CheckBox>(&grpWeatherParams, Formatted("chkWeatherParam%d", i));
        box->setBounds(12 + i % 4 * 146, 16 + i / 4 * 16, 140, 16);
        SetCall(box->onClick, {RefreshPage, &form});
        chkWeatherParam.push_back(std::move(box));
    }
    map.width = 196;
    map.height = 98;
    pnlWeatherMap.sunken = true;
    pnlWeatherMap.onPaint = [this](Canvas& canvas) { PaintMap(canvas); };
    pnlWeatherMap.onDrag = [this](int phase, int x, int y) { MapDrag(phase, x, y); };
    optWeatherKind.setItems({"&GRIB", "S&pot", "&Bulletin", "Inde&x"});
    optWeatherKind.columns = 4;
    optWeatherArea.setItems({"Co&rners", "&Around a position"});
    optWeatherArea.columns = 2;
    lblWeatherError.wordWrap = true;
    const std::pair<Label*, Control*> keys[] = {
        {&lblWeatherModel, &cboWeatherModel}, {&lblWeatherNorth, &txtWeatherNorth},
        {&lblWeatherSouth, &txtWeatherSouth}, {&lblWeatherWest, &txtWeatherWest},
        {&lblWeatherEast, &txtWeatherEast},   {&lblWeatherGrid, &txtWeatherGrid}};
    for (const auto& [label, control] : keys) label->focusControl = control;
    txtWeatherLine.readOnly = true;
    const std::pair<Edit*, const char*> starts[] = {
        {&txtWeatherNorth, "40N"},    {&txtWeatherSouth, "30N"}, {&txtWeatherWest, "20W"},
        {&txtWeatherEast, "10W"},     {&txtWeatherLat, "35N"},   {&txtWeatherLon, "15W"},
        {&txtWeatherMiles, "300"},    {&txtWeatherGrid, "0.5"},  {&txtWeatherTimes, "0,6..72"},
        {&txtWeatherDays, "5"},       {&txtWeatherStep, "6"},    {&txtWeatherSubDays, "7"},
        {&txtWeatherSubTime, "06:00"}};
    const FormCall refresh{RefreshPage, &form};
    for (const auto& [edit, text] : starts) {
        edit->setText(text);
        SetCall(edit->onChange, refresh);
    }
    SetCall(txtWeatherName.onChange, refresh);
    optWeatherKind.setItemIndex(0);
    optWeatherArea.setItemIndex(0);
    SetCall(optWeatherKind.onClick, refresh);
    SetCall(optWeatherArea.onClick, refresh);
    SetCall(cboWeatherModel.onChange, {[](TfrmProps& f) { f.weatherPage.ModelChanged(); }, &form});
    SetCall(btnWeatherSend.onClick,
            {[](TfrmProps& f) { f.weatherPage.btnWeatherSendClick(); }, &form});
    SetCall(btnWeatherSubscribe.onClick,
            {[](TfrmProps& f) { f.weatherPage.btnWeatherSubscribeClick(); }, &form});
    SetCall(btnWeatherCancelSub.onClick,
            {[](TfrmProps& f) { f.weatherPage.btnWeatherCancelSubClick(); }, &form});
    SetCall(btnWeatherCopy.onClick,
            {[](TfrmProps& f) { f.weatherPage.btnWeatherCopyClick(); }, &form});
    btnWeatherKeep.setHint("Keeps this request in the Hot List, to ask for it again from there");
    SetCall(btnWeatherKeep.onClick,
            {[](TfrmProps& f) { f.weatherPage.btnWeatherKeepClick(); }, &form});
    SetCall(tmrWeather.onTimer, {[](TfrmProps& f) { f.weatherPage.TimerTick(); }, &form});
    tmrWeather.setEnabled(true);
}

void WeatherPage::TimerTick() {
    EnsureLoaded();
    const int today = Today();
    if (warnedDay_ == today) return;
    warnedDay_ = today;
    for (size_t i : EndingSoon(subscriptions, today)) {
        const std::string text =
            Formatted("Weather subscription ends on %s: %S",
                      DayText(subscriptions[i].EndDay()).c_str(), &subscriptions[i].request);
        WriteLog(text);
        seat().notice(text);
    }
}

void WeatherPage::EnsureLoaded() {
    if (loaded_ || state.app.ProgramFolder.empty()) return;
    loaded_ = true;
    const std::string& folder = state.app.ProgramFolder;
    std::string path = Formatted("%Sweather.dat", &folder);
    std::string why;
    if (!LoadWeatherData(path, data, why)) WriteLog(why.insert(0, "weather.dat: "));
    path.assign(folder) += "world.dat";
    if (!LoadWorldOutline(path, outline, why)) WriteLog(why);
    path.assign(folder) += kLearnedFile;
    learned = LoadLearned(path);
    path.assign(folder) += kSubscriptionsFile;
    subscriptions = LoadSubscriptions(path);
    std::vector<std::string> titles;
    for (const WeatherModel& m : data.models) titles.push_back(m.title.empty() ? m.name : m.title);
    FindRobot();
    WriteLog(Formatted("Weather models: %D, subscriptions: %D",
                       static_cast<long long>(data.models.size()),
                       static_cast<long long>(subscriptions.size())));
    cboWeatherModel.setItems(std::move(titles));
    cboWeatherModel.setItemIndex(0);
    ModelChanged();
    ShowSubscriptions();
}

void WeatherPage::ModelChanged() {
    const int index = cboWeatherModel.itemIndex();
    const WeatherModel* model =
        index >= 0 && index < static_cast<int>(data.models.size()) ? &data.models[index] : nullptr;
    for (int i = 0; i < kParamBoxes; ++i) {
        CheckBox& box = *chkWeatherParam[i];
        const bool shown = model && i < static_cast<int>(model->params.size());
        box.setVisible(shown);
        if (!shown) continue;
        const WeatherParam& p = model->params[i];
        box.setText(p.code);
        box.setHint(p.label);
        box.setChecked(i < 2);
    }
    if (model) {
        // Half a degree where the model offers it, else its nearest step.
        int grid = model->grids.empty() ? model->gridMultiple : model->grids.front();
        if (model->OffersGrid(500)) grid = 500;
        txtWeatherGrid.setText(MilliText(grid));
    }
    Refresh();
}

WeatherFields WeatherPage::Fields() const {
    WeatherFields f;
    f.kind = static_cast<WeatherKind>(std::max(0, optWeatherKind.itemIndex()));
    const int index = cboWeatherModel.itemIndex();
    if (index >= 0 && index < static_cast<int>(data.models.size()))
        f.model = data.models[index].name;
    f.around = optWeatherArea.itemIndex() == 1;
    static constexpr std::pair<Edit WeatherPage::*, std::string WeatherFields::*> kTexts[] = {
        {&WeatherPage::txtWeatherNorth, &WeatherFields::north},
        {&WeatherPage::txtWeatherSouth, &WeatherFields::south},
        {&WeatherPage::txtWeatherWest, &WeatherFields::west},
        {&WeatherPage::txtWeatherEast, &WeatherFields::east},
        {&WeatherPage::txtWeatherLat, &WeatherFields::lat},
        {&WeatherPage::txtWeatherLon, &WeatherFields::lon},
        {&WeatherPage::txtWeatherMiles, &WeatherFields::miles},
        {&WeatherPage::txtWeatherGrid, &WeatherFields::grid},
        {&WeatherPage::txtWeatherTimes, &WeatherFields::times},
        {&WeatherPage::txtWeatherDays, &WeatherFields::days},
        {&WeatherPage::txtWeatherStep, &WeatherFields::step},
        {&WeatherPage::txtWeatherName, &WeatherFields::name}};
    for (const auto& [edit, field] : kTexts) f.*field = (this->*edit).text();
    for (const auto& box : chkWeatherParam)
        if (box->visible() && box->checked()) f.params.push_back(box->text());
    // A spot forecast takes only the parameters it offers.
    if (f.kind == WeatherKind::Spot) {
        std::vector<std::string> offered;
        for (const std::string& p : f.params)
            for (const std::string& o : data.spot.params)
                if (EqualNoCase(o, p)) offered.push_back(p);
        f.params = offered;
    }
    return f;
}

WeatherBuilt WeatherPage::Built() const {
    return BuildWeatherRequest(Fields(), data, &learned);
}

void WeatherPage::Refresh() {
    const WeatherFields f = Fields();
    const bool grib = f.kind == WeatherKind::Grib;
    const bool spot = f.kind == WeatherKind::Spot;
    // Which fields the kind of request (and for GRIB its area's form) takes.
    const bool takes[] = {grib,
                          grib && !f.around,
                          spot || (grib && f.around),
                          grib && f.around,
                          spot,
                          f.kind == WeatherKind::Bulletin,
                          grib || spot};
    const std::pair<Control*, unsigned char> fields[] = {
        {&cboWeatherModel, 0}, {&optWeatherArea, 0},  {&txtWeatherGrid, 0},  {&txtWeatherTimes, 0},
        {&txtWeatherNorth, 1}, {&txtWeatherSouth, 1}, {&txtWeatherWest, 1},  {&txtWeatherEast, 1},
        {&txtWeatherLat, 2},   {&txtWeatherLon, 2},   {&txtWeatherMiles, 3}, {&txtWeatherDays, 4},
        {&txtWeatherStep, 4},  {&txtWeatherName, 5},  {&grpWeatherParams, 6}};
    for (const auto& [control, when] : fields) control->setEnabled(takes[when]);

    const WeatherBuilt built = BuildWeatherRequest(f, data, &learned);
    std::string line;
    if (built.errors.empty()) {
        std::string why;
        if (!SendLine(shownForms_, built.request, line, why))
            line = Formatted("send %S", &built.request);
    }
    txtWeatherLine.setText(line);
    const std::string none;
    lblWeatherSize.setText(built.sized ? SizeText(built.estimate) : none);
    lblWeatherError.setText(built.errors.empty() ? none : built.errors.front().message);
    FaultPlace at{"", 208, 202};
    if (!built.errors.empty())
        for (const FaultPlace& p : kFaultPlaces)
            if (built.errors.front().field == p.field) at = p;
    const bool right = at.left == 412;
    lblWeatherError.setBounds(at.left, at.top, right ? 196 : 400,
                              right ? std::min(84, 228 - at.top) : 26);
    // The map follows the fields: an area across the map's edge moves the map under it.
    if (built.areaValid && !dragging_ && map.AreaBoxes(built.grib.area).size() > 1)
        map.west = CentredWest(built.grib.area);
    pnlWeatherMap.repaint();
    const bool ready = built.errors.empty() && !built.request.empty();
    btnWeatherSend.setEnabled(ready);
    btnWeatherSubscribe.setEnabled(ready);
    btnWeatherCopy.setEnabled(ready);
    btnWeatherKeep.setEnabled(ready);
}

void WeatherPage::PaintMap(Canvas& canvas) {
    // The map sits inside the panel's sunken edge.
    for (const auto& ring : outline.rings) {
        std::vector<Point> line;
        for (const OutlinePoint& p : ring) {
            const MapPoint at = map.ToPixel(p.lat / 10.0, p.lon / 10.0);
            // A coast that runs over the map's edge goes on at its other side.
            if (!line.empty() && std::abs(at.x + 1 - line.back().x) > map.width / 2) {
                if (line.size() > 1) canvas.polyline(line, 0x408040);
                line.clear();
            }
            line.push_back({at.x + 1, at.y + 1});
        }
        if (line.size() > 1) canvas.polyline(line, 0x408040);
    }
    const WeatherBuilt built = Built();
    if (optWeatherKind.itemIndex() != 0 || !built.areaValid) return;
    for (const MapRect& r : map.AreaBoxes(built.grib.area))
        canvas.frame(r.left + 1, r.top + 1, r.right + 1, r.bottom + 1, 0x0000FF);
}

void WeatherPage::MapDrag(int phase, int x, int y) {
    x -= 1;
    y -= 1;
    if (phase == 0) {
        dragging_ = true;
        dragX_ = x;
        dragY_ = y;
        return;
    }
    if (!dragging_) return;
    const GribArea a = map.AreaOfDrag(dragX_, dragY_, x, y);
    optWeatherKind.setItemIndex(0);
    optWeatherArea.setItemIndex(0);
    Edit* const edits[] = {&txtWeatherNorth, &txtWeatherSouth, &txtWeatherWest, &txtWeatherEast};
    const int corners[] = {a.north, a.south, a.west, a.east};
    std::string text;
    for (int i = 0; i < 4; ++i) {
        text.clear();
        AppendDegrees(text, corners[i], i < 2);
        edits[i]->setText(text);
    }
    if (phase == 2) {
        dragging_ = false;
        Refresh();
    }
}

void WeatherPage::SubscriptionsChanged() {
    SaveSubscriptions(Formatted("%S%s", &state.app.ProgramFolder, kSubscriptionsFile),
                      subscriptions);
    ShowSubscriptions();
}

void WeatherPage::ShowSubscriptions() {
    std::vector<std::string> lines;
    const int today = Today();
    for (const Subscription& s : subscriptions) lines.push_back(SubscriptionLine(s, today));
    lstWeatherSubs.setItems(std::move(lines));
    // One is always chosen, so that Cancel (which asks first) needs no click in the list.
    if (!subscriptions.empty()) lstWeatherSubs.setItemIndex(0);
    btnWeatherCancelSub.setEnabled(!subscriptions.empty());
}

void WeatherPage::ShowLastReply(long long estimated, long long real) {
    lblWeatherLast.setText(Formatted("Last GRIB reply: estimated %D KB, received %D KB",
                                     (estimated + 1023) / 1024, (real + 1023) / 1024));
}

bool WeatherPage::RepliesArrived(std::vector<replies::ReplyRecord>& records, size_t added) {
    EnsureLoaded();
    bool changed = false;
    // Oldest first, so that two replies in one check answer two requests in their order.
    for (size_t n = std::min(added, records.size()); n-- > 0;) {
        replies::ReplyRecord& record = records[n];
        if (!record.request.empty() && WeatherLineOf(record.request).empty()) continue;
        std::vector<WeatherSent> sent;
        std::vector<std::string> addresses;
        for (const std::string& entry : state.lists.History.entries()) {
            const replies::SentRequest r = replies::RequestOfHistoryEntry(entry);
            const std::string line = WeatherLineOf(r.address);
            if (line.empty()) continue;
            bool answered = false;
            for (size_t i = 0; i < records.size(); ++i)
                answered = answered || (i != n && records[i].request == r.address);
            sent.push_back({r.robot, line, answered});
            addresses.push_back(r.address);
        }
        if (record.request.empty()) {
            std::string text;
            if (!record.page.empty())
                readWholeFile(Formatted("%s%S", RepliesFolder().c_str(), &record.page), text);
            const int match = MatchWeatherReply(text, record.robot, sent);
            if (match < 0) continue;
            record.request = addresses[match];
            changed = true;
        }
        const std::string line = WeatherLineOf(record.request);
        WriteLog(Formatted("Weather reply matched: %S", &line));
        GribRequest request;
        const WeatherModel* model = nullptr;
        if (ParseGribRequestText(RequestOfLine(line), request)) model = data.Model(request.model);
        for (const std::string& file : record.files) {
            if (!IsGribFileName(file) || !model) continue;
            std::vector<Grib1Message> messages;
            std::string why;
            if (!LoadGrib1(file, messages, why)) {
                WriteLog(Formatted("GRIB file not read: %S", &why));
                continue;
            }
            const SizeEstimate estimate = EstimateGrib(request, data, &learned);
            const int learnt = LearnFromGrib(*model, request.params, messages, learned);
            SaveLearned(Formatted("%S%s", &state.app.ProgramFolder, kLearnedFile), learned);
            const long long real = static_cast<long long>(fileSize(file));
            WriteLog(Formatted(
                "GRIB reply: %D messages, %D bytes (estimated %D), bits learned for %d parameters",
                static_cast<long long>(messages.size()), real,
                static_cast<long long>(estimate.gribBytes), learnt));
            ShowLastReply(estimate.gribBytes, real);
        }
    }
    if (changed) Refresh();
    return changed;
}

std::string WeatherPage::MailAddress(const std::string& robotName, const std::string& line) const {
    const Robot robot = ReadRobot(robotName);
    std::string templateText;
    if (!robot.filePagesHttp.empty() && TemplateRefusal(robot.filePagesHttp).empty())
        readWholeFile(Formatted("%S%S", &state.app.ProgramFolder, &robot.filePagesHttp),
                      templateText);
    return WeatherMailAddress(robot.name, robot.subject, line, templateText);
}

bool WeatherPage::Send(const std::string& robotName, const std::string& line) {
    const std::string address = MailAddress(robotName, line);
    WriteLog(Formatted("Weather request: %S", &line));
    AdmitAddress(form_, address);
    const auto& history = state.lists.History;
    return (!history.empty() && history.at(0).rfind(Formatted("%S via ", &address), 0) == 0) ||
           state.lists.Queue.find(address) >= 0;
}

std::string WeatherPage::FindRobot() {
    Robot robot;
    FindWeatherRobot(form_, robot);
    shownForms_.send = std::move(robot.weatherSend);
    shownForms_.subscribe = std::move(robot.weatherSubscribe);
    shownForms_.cancel = std::move(robot.weatherCancel);
    return std::move(robot.name);
}

bool WeatherPage::Prepare(WeatherBuilt& built, std::string& robot) {
    EnsureLoaded();
    built = Built();
    robot = FindRobot();
    return built.errors.empty() && !built.request.empty();
}

bool WeatherPage::PrepareSend(WeatherBuilt& built, std::string& robot, std::string& line) {
    if (!Prepare(built, robot)) return false;
    std::string why;
    if (SendLine(shownForms_, built.request, line, why)) return true;
    seat().ask(why, 1, kMbOk);
    return false;
}

void WeatherPage::btnWeatherSendClick() {
    WeatherBuilt built;
    std::string robot, line;
    if (!PrepareSend(built, robot, line)) return;
    int maxKB = ReadSettingInteger("Weather", "MaxKB", kDefaultMaxKB);
    if (maxKB < 1) maxKB = kDefaultMaxKB;
    if (built.sized && built.estimate.mailBytes > static_cast<long long>(maxKB) * 1024 &&
        seat().ask(Formatted("This forecast will weigh %s, more than the %d KB you set.\r\n\r\n"
                             "Send it?",
                             SizeText(built.estimate).c_str(), maxKB),
                   3, kMbYesNo) != mrYes)
        return;
    if (built.sized)
        WriteLog(Formatted("Weather estimate: %D bytes of GRIB, %D as mail",
                           static_cast<long long>(built.estimate.gribBytes),
                           static_cast<long long>(built.estimate.mailBytes)));
    Send(robot, line);
}

void WeatherPage::btnWeatherSubscribeClick() {
    WeatherBuilt built;
    std::string robot;
    if (!Prepare(built, robot)) return;
    int days = 0;
    const std::string_view daysText = Trimmed(txtWeatherSubDays.text());
    for (char c : daysText) days = c >= '0' && c <= '9' && days < 1000 ? days * 10 + (c - '0') : -1;
    const std::string time = Trim(txtWeatherSubTime.text());
    std::string line, why;
    if (days < 1 || daysText.empty())
        why = "Write the days the subscription runs as a number.";
    else if (!ValidTime(time))
        why = "Write the time of day as HH:MM, from 00:00 to 23:59.";
    else
        SubscribeLine(shownForms_, built.request, days, time, line, why);
    if (line.empty()) {
        seat().ask(why, 1, kMbOk);
        return;
    }
    if (!Send(robot, line)) return;
    Subscription& added = subscriptions.emplace_back();
    added.robot = robot;
    added.request = built.request;
    added.started = Today();
    added.days = days;
    added.time = time;
    SubscriptionsChanged();
}

void WeatherPage::btnWeatherCancelSubClick() {
    EnsureLoaded();
    const int index = lstWeatherSubs.itemIndex();
    if (index < 0 || index >= static_cast<int>(subscriptions.size())) {
        seat().ask("Choose the subscription to cancel in the list first.", 0, kMbOk);
        return;
    }
    const Subscription s = subscriptions[index];
    if (seat().ask(Formatted("Cancel the subscription %S?", &s.request), 3, kMbYesNo) != mrYes)
        return;
    std::string line, why;
    if (!CancelLine(FormsOf(ReadRobot(s.robot)), s.request, line, why)) {
        seat().ask(why, 1, kMbOk);
        return;
    }
    if (!Send(s.robot, line)) return;
    subscriptions.erase(subscriptions.begin() + index);
    SubscriptionsChanged();
}

void WeatherPage::btnWeatherKeepClick() {
    WeatherBuilt built;
    std::string robot, line;
    if (!PrepareSend(built, robot, line)) return;
    try {
        if (KeepInHotList(Formatted("Weather by mail: %S", &line), MailAddress(robot, line)))
            seat().notice("Kept in the Hot List");
        else
            seat().notice("The Hot List has it already");
    } catch (const std::exception& e) {
        seat().ask(e.what(), 1, kMbOk);
    }
}

bool WeatherPage::EstimateOfLine(const std::string& line, SizeEstimate& estimate) {
    EnsureLoaded();
    GribRequest request;
    if (!ParseGribRequestText(RequestOfLine(line), request)) return false;
    estimate = EstimateGrib(request, data, &learned);
    return true;
}

void WeatherPage::btnWeatherCopyClick() {
    if (!txtWeatherLine.text().empty()) platform().setClipboardText(txtWeatherLine.text());
}

}  // namespace tw
