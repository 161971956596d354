/*
 * Draws the built-in controllers by hand-placed coordinates, one function per picture, and hands
 * them out together through builtinPictures(). A function creates a Picture with its file name and
 * size, then adds the casing and the named keys to it; no SVG is produced until Picture::svg() is
 * called. The key names are the link to the layouts: svg() passes them to its id lookup, so
 * spellings such as "vol_up", "volume_up" and "volume up" are not interchangeable. Positions
 * depend on one another, so moving one group usually means recomputing its neighbours.
 */
#include "pictures.h"

#include <string>

#include "drawing.h"

namespace layout_gen {

namespace {

// Replaces the default face colour in the dark drawing only; the highlight drawing uses its own
// label colour whatever is given here. Symbols are paths, not texts, so the contrast check does
// not measure them.
const char *const kRed = "#ff5a52";

// The casing leaves a margin of 10 on all sides: 10 + 540 + 10 = 560 across and 10 + 260 + 10 =
// 280 down. Resize the picture and the casing together.
Picture minimalist() {
    Picture p("minimalist.svg", 560, 280);
    chassis(p, 10, 10, 540, 260, 130);
    dpad(p, 170, 140, 105, 46, "up", "down", "left", "right", "enter", label("OK"));
    p.key("back", circle(400, 140, 42), symbol(Glyph::Back));
    lamp(p, 490, 140, 5);
    return p;
}

Picture channels() {
    Picture p("GetChannels.svg", 1400, 460);
    chassis(p, 10, 10, 1380, 440, 70, Finish::Silver);
    grid(p, {60, 95, 110, 50, 14, 2, 25},
         {{"tv", label("TV")}, {"guide", label("GUIDE")}, {"dvr", label("DVR")}, {"menu", label("MENU")},
          {"home", symbol(Glyph::Home)}, {"back", symbol(Glyph::Back)}});
    dpad(p, 430, 230, 128, 54, "up", "down", "left", "right", "select", label("OK"));
    // A radius of half the height, 22 of 44, turns the rectangle into a pill. The key is centred
    // at x = 622 + 136 / 2 = 690, over the pair of rockers below it.
    p.key("mute", roundRect(622, 52, 136, 44, 22), symbol(Glyph::Mute));
    rocker(p, 625, 120, 56, 110, "volume up", "volume down", "VOL");
    rocker(p, 700, 120, 56, 110, "chan up", "chan down", "CH");
    grid(p, {800, 150, 74, 60, 12, 3, 16},
         {{"rw", symbol(Glyph::Rewind)}, {"play/pause", symbol(Glyph::PlayPause)},
          {"fw", symbol(Glyph::FastForward)}, {"prev", symbol(Glyph::Previous)},
          {"record", symbol(Glyph::Record, kRed)}, {"skip", symbol(Glyph::Next)}});
    // The panel is added before the number keys that lie on it. It starts at 1080, 60 and the keys
    // at 1095, 78, so moving the panel means moving both.
    well(p, 1080, 60, 290, 340, 24);
    grid(p, {1095, 78, 78, 62, 14, 3, 18},
         {{"1", label("1")}, {"2", label("2")}, {"3", label("3")}, {"4", label("4")}, {"5", label("5")},
          {"6", label("6")}, {"7", label("7")}, {"8", label("8")}, {"9", label("9")},
          {"period", label(".")}, {"0", label("0")}, {"cc", label("CC")}});
    return p;
}

Picture shield() {
    Picture p("nvidia.svg", 620, 280);
    chassis(p, 10, 10, 600, 260, 50, Finish::Black);
    // The empty label still gives the key a text element, but a blank one, which the contrast
    // check passes over.
    dpad(p, 160, 140, 105, 46, "up", "down", "left", "right", "select", label(""));
    // 55 is half of the panel's height of 110. The two keys sit at that distance from its ends, at
    // x = 330 + 55 = 385 and 550 - 55 = 495, and on its middle line, y = 85 + 55 = 140.
    well(p, 330, 85, 220, 110, 55);
    p.key("previous", circle(385, 140, 40), symbol(Glyph::Back));
    p.key("home", circle(495, 140, 40), symbol(Glyph::Home));
    lamp(p, 580, 140, 5);
    return p;
}

Picture shieldGen2() {
    Picture p("nvidia_gen2.svg", 1000, 300);
    chassis(p, 10, 10, 980, 280, 120, Finish::Black);
    // The key centres here and in the navigation ring share y = 150, the middle of the 300 high
    // picture.
    p.key("power", circle(85, 150, 24), symbol(Glyph::Power, kRed));
    dpad(p, 250, 150, 110, 48, "up", "down", "left", "right", "select", label(""));
    grid(p, {408, 73, 66, 66, 12, 2, 33},
         {{"previous", symbol(Glyph::Back)}, {"home", symbol(Glyph::Home)},
          {"menu", symbol(Glyph::Menu)}, {"media", label("APPS")}});
    grid(p, {580, 120, 60, 60, 14, 3, 30},
         {{"rw", symbol(Glyph::Rewind)}, {"play", symbol(Glyph::PlayPause)}, {"ff", symbol(Glyph::FastForward)}});
    // Clear of the bottom-right corner, where the go button lies.
    rocker(p, 820, 50, 58, 85, "vol_up", "vol_down", "VOL");
    return p;
}

Picture ps4() {
    Picture p("ps4.svg", 1480, 540);
    chassis(p, 10, 10, 1460, 520, 60);
    p.key("eject", roundRect(60, 45, 80, 40, 20), symbol(Glyph::Eject));
    // The number panel holds three columns of 78 with gaps of 12, and rows that are 54 + 12 = 66
    // apart. "enter2" and "return2" have names of their own because "enter" is already the middle
    // of the navigation ring, and the id lookup sees nothing but the name.
    well(p, 50, 100, 280, 360, 22);
    grid(p, {65, 115, 78, 54, 12, 3, 14},
         {{"one", label("1")}, {"two", label("2")}, {"three", label("3")}, {"four", label("4")},
          {"five", label("5")}, {"six", label("6")}, {"seven", label("7")}, {"eight", label("8")},
          {"nine", label("9")}, {".", label(".")}, {"zero", label("0")}, {"enter2", label("ENTER")}});
    // Continues the number grid as a fifth row: y = 115 + 4 * 66 = 379 and width = 3 * 78 + 2 * 12
    // = 258. A change to the grid's cell size or gap must be repeated here.
    p.key("return2", roundRect(65, 379, 258, 54, 14), label("RETURN"));
    // These keys are told apart by tone alone and carry no text. The light default label colour
    // would reach only about 2:1 on the yellow fill, far below the minimum of the contrast check.
    grid(p, {400, 45, 90, 30, 14, 4, 15},
         {{"red", label(""), Tone::Red}, {"green", label(""), Tone::Green},
          {"yellow", label(""), Tone::Yellow}, {"blue", label(""), Tone::Blue}});
    grid(p, {400, 95, 90, 40, 14, 4, 20},
         {{"top", label("TOP")}, {"popup", label("POP UP")}, {"guide", label("GUIDE")}, {"info", label("INFO")}});
    dpad(p, 620, 310, 118, 52, "up", "down", "left", "right", "enter", label("OK"));
    // The small keys around the ring mirror one another about its centre x = 620: this one starts
    // 180 to the left of it, and the options key ends 180 to the right.
    p.key("share", roundRect(440, 172, 76, 34, 17), label("SHARE"));
    p.key("options", roundRect(724, 172, 76, 34, 17), label("OPTIONS"));
    p.key("exit", roundRect(440, 414, 76, 34, 17), label("EXIT"));
    // Takes the fourth corner. Its centre is where a key of 76 by 34 at 724, 414 would have its
    // own: 724 + 38 = 762 and 414 + 17 = 431.
    p.key("playstation", circle(762, 431, 24), symbol(Glyph::Ring));
    grid(p, {490, 470, 80, 40, 14, 3, 20},
         {{"pagem", label("PG -")}, {"ps4", label("MODE")}, {"pagep", label("PG +")}});
    // The panel's centre is 880, 300, and the four keys lie 50 from it in each direction.
    // Neighbours are then about 70.7 apart, more than the 60 of two radii, so they do not touch;
    // an offset below about 42.5 would make them overlap.
    well(p, 800, 200, 160, 200, 80);
    p.key("triangle", circle(880, 250, 30), symbol(Glyph::Triangle));
    p.key("square", circle(830, 300, 30), symbol(Glyph::Square));
    p.key("circle", circle(930, 300, 30), symbol(Glyph::Circle));
    p.key("x", circle(880, 350, 30), symbol(Glyph::Cross));
    grid(p, {1010, 50, 94, 54, 14, 4, 16},
         {{"previous", symbol(Glyph::Previous)}, {"rewind", symbol(Glyph::Rewind)},
          {"ff", symbol(Glyph::FastForward)}, {"skip", symbol(Glyph::Next)}, {"play", symbol(Glyph::Play)},
          {"pause", symbol(Glyph::Pause)}, {"stop", symbol(Glyph::Stop)},
          {"record", symbol(Glyph::Record, kRed)}});
    rocker(p, 1040, 200, 64, 110, "vol_up", "vol_down", "VOL");
    rocker(p, 1150, 200, 64, 110, "channel_up", "channel_down", "CH");
    p.key("mute", roundRect(1270, 230, 150, 50, 25), symbol(Glyph::Mute));
    p.key("last", roundRect(1270, 320, 150, 50, 25), label("LAST"));
    return p;
}

// A tenkeyless keyboard in key units; Mac keys sit on the places of the
// Windows keys they replace.
Picture us101() {
    // u is the pitch of a key of width 1, and gap is taken off its size. x0 and y0 are the corner
    // of the key field, not of the casing.
    const double u = 52, x0 = 30, y0 = 78, gap = 4;
    Picture p("us101.svg", 1010, 440);
    chassis(p, 10, 10, 990, 420, 22);
    // Converts columns and rows to picture units. The rows after the function row are pushed down
    // by 0.3 * 52 = 15.6, so row 1 starts at 78 + 52 + 15.6 = 145.6. Half of the gap is left on
    // each side: a key of width 1 is drawn 48 wide, one of width 1.5 is 74, and adjoining keys
    // stay 4 apart.
    auto place = [&](const char *name, double col, double row, double width, const Face &face,
                     Tone tone = Tone::Plain) {
        const double y = y0 + row * u + (row > 0 ? 0.3 * u : 0);
        p.key(name, roundRect(x0 + col * u + gap / 2, y + gap / 2, width * u - gap, u - gap, 6), face, tone);
    };
    // Places keys of width 1 side by side from col onwards, in list order and in the plain tone.
    // Wider or lighter keys have to go through place() directly.
    auto line = [&](double row, double col, const std::vector<std::pair<const char *, Face>> &keys) {
        for (const auto &k : keys)
            place(k.first, col++, row, 1, k.second);
    };
    const Tone mod = Tone::Light;
    // Function row.
    place("esc", 0, 0, 1, label("Esc"), mod);
    // Each comparison adds half a key after F4 and F8, so F1 falls on column 2, F5 on 6.5, F9 on
    // 11 and F12 on 14. The row then ends at column 15, like the rows below it.
    for (int i = 1; i <= 12; ++i)
        place(("f" + std::to_string(i)).c_str(), 1 + i + (i > 4) * 0.5 + (i > 8) * 0.5, 0, 1,
              label("F" + std::to_string(i)));
    line(0, 15.25, {{"f13", label("F13")}, {"f14", label("F14")}, {"f15", label("F15")}});
    // Number row.
    line(1, 0, {{"tilde", twoLine("~", "`")}, {"1", twoLine("!", "1")}, {"2", twoLine("@", "2")},
                {"3", twoLine("#", "3")}, {"4", twoLine("$", "4")}, {"5", twoLine("%", "5")},
                {"6", twoLine("^", "6")}, {"7", twoLine("&", "7")}, {"8", twoLine("*", "8")},
                {"9", twoLine("(", "9")}, {"0", twoLine(")", "0")}, {"dash", twoLine("_", "-")},
                {"equals", twoLine("+", "=")}});
    // The name "delete" belongs to the Backspace key; the key labelled Delete is "del" in the next
    // row.
    place("delete", 13, 1, 2, label("Backspace"), mod);
    line(1, 15.25, {{"insert", label("Insert")}, {"home", label("Home")}, {"pageup", twoLine("Page", "Up")}});
    // Top letter row.
    place("tab", 0, 2, 1.5, label("Tab"), mod);
    // The wide keys are sized so that the rows end at column 15. Here that is 1.5 + 12 + 1.5; the
    // home row has 1.75 + 11 + 2.25 and the one below it 2.25 + 10 + 2.75. A changed width needs
    // an equal change elsewhere in its row.
    line(2, 1.5, {{"q", label("Q")}, {"w", label("W")}, {"e", label("E")}, {"r", label("R")}, {"t", label("T")},
                  {"y", label("Y")}, {"u", label("U")}, {"i", label("I")}, {"o", label("O")}, {"p", label("P")},
                  {"openbracket", twoLine("{", "[")}, {"closebracket", twoLine("}", "]")}});
    place("backslash", 13.5, 2, 1.5, twoLine("|", "\\"));
    line(2, 15.25, {{"del", label("Delete")}, {"end", label("End")}, {"pagedown", twoLine("Page", "Down")}});
    // Home row.
    place("capslock", 0, 3, 1.75, label("Caps Lock"), mod);
    line(3, 1.75, {{"a", label("A")}, {"s", label("S")}, {"d", label("D")}, {"f", label("F")}, {"g", label("G")},
                   {"h", label("H")}, {"j", label("J")}, {"k", label("K")}, {"l", label("L")},
                   {"semicolon", twoLine(":", ";")}, {"quote", twoLine("\"", "'")}});
    place("enter", 12.75, 3, 2.25, label("Enter"), mod);
    // Bottom letter row.
    place("lshift", 0, 4, 2.25, label("Shift"), mod);
    line(4, 2.25, {{"z", label("Z")}, {"x", label("X")}, {"c", label("C")}, {"v", label("V")}, {"b", label("B")},
                   {"n", label("N")}, {"m", label("M")}, {"comma", twoLine("<", ",")},
                   {"period", twoLine(">", ".")}, {"slash", twoLine("?", "/")}});
    place("rshift", 12.25, 4, 2.75, label("Shift"), mod);
    // Column 16.25 puts this key right above "down", the second of the three arrows that start at
    // 15.25 in the next row.
    place("up", 16.25, 4, 1, symbol(Glyph::Up));
    // Space row.
    place("lcontrol", 0, 5, 1.25, label("Ctrl"), mod);
    // This key and "loption" share one rectangle, as do three more pairs in this row. svg() writes
    // them all, and the later one covers the earlier in the whole file; a layout should name only
    // one of each pair. The contrast check drops elements the layout does not name, so the other
    // key does not disturb the measurement.
    place("lwindows", 1.25, 5, 1.25, label("Win"), mod);
    place("loption", 1.25, 5, 1.25, label("Option"), mod);
    place("lalt", 2.5, 5, 1.25, label("Alt"), mod);
    place("lcommand", 2.5, 5, 1.25, label("Cmd"), mod);
    place("space", 3.75, 5, 6.25, label(""));
    place("ralt", 10, 5, 1.25, label("Alt"), mod);
    place("rcommand", 10, 5, 1.25, label("Cmd"), mod);
    place("rwindows", 11.25, 5, 1.25, label("Win"), mod);
    place("roption", 11.25, 5, 1.25, label("Option"), mod);
    place("rcontrol", 13.75, 5, 1.25, label("Ctrl"), mod);
    line(5, 15.25, {{"left", symbol(Glyph::Left)}, {"down", symbol(Glyph::Down)}, {"right", symbol(Glyph::Right)}});
    // Indicator lights and the wake key above the navigation keys.
    for (int i = 0; i < 3; ++i)
        lamp(p, 600 + i * 40, 44, 5);
    // Spans the three navigation columns: it starts at column 15.25 and is 3 * 52 - 4 = 152 wide.
    // It ends at y = 62, above the function row, whose keys start at 80.
    p.key("wake", roundRect(x0 + 15.25 * u + gap / 2, 24, 3 * u - gap, 38, 19), symbol(Glyph::Power, kRed));
    return p;
}

// Cells for a number pad of three columns. The nameless tenth cell keeps the place left of 0, so
// that 0 falls in the middle of the last row. windowsMedia() replaces that cell by its index, so
// the order must not change.
std::vector<Cell> digits() {
    return {{"1", label("1")}, {"2", label("2")}, {"3", label("3")}, {"4", label("4")},
            {"5", label("5")}, {"6", label("6")}, {"7", label("7")}, {"8", label("8")},
            {"9", label("9")}, {nullptr, label("")}, {"0", label("0")}};
}

Picture boxee() {
    Picture p("boxee.svg", 1300, 440);
    chassis(p, 10, 10, 1280, 420, 70);
    p.key("power", circle(85, 75, 24), symbol(Glyph::Power, kRed));
    grid(p, {60, 125, 110, 50, 16, 2, 25},
         {{"home", symbol(Glyph::Home)}, {"back", symbol(Glyph::Back)}, {"info", label("INFO")},
          {"fullscreen", symbol(Glyph::Fullscreen)}, {"top", label("TOP")}, {"bottom", label("BOTTOM")}});
    dpad(p, 440, 220, 130, 56, "up", "down", "left", "right", "enter", label("OK"));
    grid(p, {625, 140, 72, 60, 12, 4, 16},
         {{"previous", symbol(Glyph::Previous)}, {"rewind", symbol(Glyph::Rewind)},
          {"ff", symbol(Glyph::FastForward)}, {"next", symbol(Glyph::Next)}, {"play", symbol(Glyph::Play)},
          {"pause", symbol(Glyph::Pause)}, {"stop", symbol(Glyph::Stop)}, {"aspect", symbol(Glyph::Window)}});
    well(p, 960, 60, 300, 320, 24);
    // The third number from the end is the column count; digits() only makes sense with 3 here.
    grid(p, {978, 78, 80, 60, 16, 3, 18}, digits());
    return p;
}

Picture kodi() {
    Picture p("kodi.svg", 1300, 440);
    chassis(p, 10, 10, 1280, 420, 70, Finish::Navy);
    p.key("shutdown", circle(85, 62, 24), symbol(Glyph::Power, kRed));
    grid(p, {60, 105, 100, 48, 14, 2, 24},
         {{"home", symbol(Glyph::Home)}, {"back", symbol(Glyph::Back)}, {"info", label("INFO")},
          {"context", label("MENU")}, {"guide", label("EPG")}, {"cc", label("SUBS")},
          {"fullscreen", symbol(Glyph::Fullscreen)}, {"mute", symbol(Glyph::Mute)}});
    dpad(p, 420, 220, 128, 55, "up", "down", "left", "right", "enter", label("OK"));
    // Nine cells in three columns: the track keys stand below the previous and next keys they
    // resemble. Reordering the list moves keys, since the position follows from the index alone.
    grid(p, {595, 110, 72, 60, 12, 3, 16},
         {{"previous", symbol(Glyph::Previous)}, {"stop", symbol(Glyph::Stop)}, {"next", symbol(Glyph::Next)},
          {"rewind", symbol(Glyph::Rewind)}, {"play", symbol(Glyph::Play)}, {"ff", symbol(Glyph::FastForward)},
          {"prevtrack", twoLine("TRACK", "-")}, {"pause", symbol(Glyph::Pause)},
          {"nexttrack", twoLine("TRACK", "+")}});
    rocker(p, 870, 100, 60, 110, "volume_up", "volume_down", "VOL");
    well(p, 970, 60, 300, 320, 24);
    grid(p, {988, 78, 80, 60, 16, 3, 18}, digits());
    return p;
}

Picture windowsMedia() {
    Picture p("Vyrel-windowsmedia.svg", 1320, 480);
    chassis(p, 10, 10, 1300, 460, 70, Finish::Black);
    grid(p, {50, 50, 62, 52, 10, 4, 14},
         {{"record", symbol(Glyph::Record, kRed)}, {"stop", symbol(Glyph::Stop)}, {"pause", symbol(Glyph::Pause)},
          {"play", symbol(Glyph::Play)}, {"rewind", symbol(Glyph::Rewind)},
          {"ff", symbol(Glyph::FastForward)}, {"previous", symbol(Glyph::Previous)},
          {"next", symbol(Glyph::Next)}});
    grid(p, {50, 210, 62, 52, 10, 4, 14},
         {{"goto_music", label("MUSIC")}, {"pictures", label("PHOTO")}, {"videos", label("VIDEO")},
          {"goto_live", label("LIVE")}, {"goto_recorded", label("REC TV")}, {"guide", label("GUIDE")},
          {"show_ss", label("MORE")}, {"fullscreen", symbol(Glyph::Fullscreen)}});
    dpad(p, 520, 235, 130, 56, "up", "down", "left", "right", "okay", label("OK"));
    p.key("back", circle(395, 85, 28), symbol(Glyph::Back));
    // The only key with both a text and a coloured tone. The default label colour has about 5.2:1
    // on this green, enough for the minimum of 4.5; a lighter green could fall below it.
    p.key("start", roundRect(470, 404, 100, 40, 20), label("START"), Tone::Green);
    p.key("mute", roundRect(700, 55, 150, 46, 23), symbol(Glyph::Mute));
    rocker(p, 705, 125, 60, 120, "volume_up", "volume_down", "VOL");
    rocker(p, 785, 125, 60, 120, "ch_up", "ch_down", "CH");
    well(p, 945, 45, 320, 390, 24);
    // A copy of the common digits. Index 9 is the nameless cell left of 0, and the added twelfth
    // cell fills the place to the right of 0.
    std::vector<Cell> keypad = digits();
    keypad[9] = {"star", label("*")};
    keypad.push_back({"pound", label("#")});
    grid(p, {963, 63, 88, 58, 14, 3, 18}, keypad);
    // Continues the keypad as a fifth row: y = 63 + 4 * (58 + 14) = 351 and width = 3 * 88 + 2 *
    // 14 = 292.
    p.key("enter", roundRect(963, 351, 292, 58, 18), label("ENTER"));
    return p;
}

Picture mediaKeys() {
    Picture p("media_keys.svg", 1160, 200);
    chassis(p, 10, 30, 1140, 140, 30, Finish::Silver);
    // Left edge of the next key. keyAt() moves it on, so the order of the calls is the order of
    // the keys from left to right.
    double x = 38;
    auto keyAt = [&](const char *name, const Face &face, double gapAfter) {
        p.key(name, roundRect(x, 68, 90, 64, 14), face);
        // The gap lies to the right of the key just drawn: 14 within a group, 44 between groups.
        // "shutdown" at 38 puts "mute" at 38 + 90 + 44 = 172. The last key runs from 1034 to 1124,
        // inside the casing's edge at 1150; another key would need a wider picture.
        x += 90 + gapAfter;
    };
    keyAt("shutdown", symbol(Glyph::Power, kRed), 44);
    keyAt("mute", symbol(Glyph::Mute), 14);
    keyAt("volume_down", symbol(Glyph::Minus), 14);
    keyAt("volume_up", symbol(Glyph::Plus), 44);
    keyAt("previous", symbol(Glyph::Previous), 14);
    keyAt("rewind", symbol(Glyph::Rewind), 14);
    keyAt("play", symbol(Glyph::PlayPause), 14);
    keyAt("stop", symbol(Glyph::Stop), 14);
    keyAt("ff", symbol(Glyph::FastForward), 14);
    keyAt("next", symbol(Glyph::Next), 0);
    return p;
}

Picture fireTv() {
    Picture p("firetv.svg", 720, 300);
    chassis(p, 10, 10, 700, 280, 130, Finish::Black);
    dpad(p, 180, 150, 112, 50, "up", "down", "left", "right", "enter", label(""));
    // Radius 32 is half of the cell side of 64, which makes these keys round.
    grid(p, {370, 68, 64, 64, 26, 3, 32},
         {{"return", symbol(Glyph::Back)}, {"home", symbol(Glyph::Home)}, {"info", symbol(Glyph::Menu)},
          {"rewind", symbol(Glyph::Rewind)}, {"play", symbol(Glyph::PlayPause)},
          {"ff", symbol(Glyph::FastForward)}});
    lamp(p, 650, 150, 5);
    return p;
}

Picture xbox() {
    Picture p("xbox.svg", 1440, 480);
    chassis(p, 10, 10, 1420, 460, 70, Finish::Silver);
    p.key("power_xbox", circle(85, 70, 26), symbol(Glyph::Power, kRed));
    p.key("power_tv", roundRect(130, 48, 100, 44, 22), label("TV"));
    grid(p, {60, 130, 74, 58, 12, 3, 16},
         {{"rw", symbol(Glyph::Rewind)}, {"play", symbol(Glyph::PlayPause)}, {"ff", symbol(Glyph::FastForward)},
          {"previous", symbol(Glyph::Previous)}, {"record", symbol(Glyph::Record, kRed)},
          {"skip", symbol(Glyph::Next)}});
    p.key("live tv", roundRect(60, 290, 110, 44, 22), label("LIVE TV"));
    p.key("last", roundRect(184, 290, 110, 44, 22), label("LAST"));
    p.key("xbox", circle(520, 60, 32), symbol(Glyph::Ring), Tone::Light);
    dpad(p, 520, 255, 122, 54, "up", "down", "left", "right", "enter", label("OK"));
    // The four keys around the ring sit at its corners: this one 135 to the left of the centre x =
    // 520 and the menu key 135 to the right, with pills on the other diagonal.
    p.key("back", circle(385, 125, 27), symbol(Glyph::Back));
    p.key("info", roundRect(620, 108, 76, 34, 17), label("INFO"));
    p.key("guide", roundRect(346, 378, 76, 34, 17), label("GUIDE"));
    p.key("menu", circle(655, 395, 27), symbol(Glyph::Menu));
    // The panel's centre is 820, 255. The letter keys lie 55 from it sideways and 60 up or down,
    // so neighbours of radius 30 keep a distance of about 81 between centres.
    well(p, 720, 140, 200, 230, 100);
    p.key("y", circle(820, 195, 30), label("Y"));
    p.key("x", circle(765, 255, 30), label("X"));
    p.key("b", circle(875, 255, 30), label("B"));
    p.key("a", circle(820, 315, 30), label("A"));
    p.key("mute", roundRect(960, 55, 140, 46, 23), symbol(Glyph::Mute));
    rocker(p, 965, 125, 58, 115, "vol_up", "vol_down", "VOL");
    rocker(p, 1037, 125, 58, 115, "ch_up", "ch_down", "CH");
    well(p, 1140, 60, 270, 320, 24);
    grid(p, {1156, 78, 72, 60, 16, 3, 18}, digits());
    return p;
}

Picture tesmarEdition() {
    Picture p("vyrel_te.svg", 600, 300);
    // The receiver: a small box with an infrared window and a USB plug.
    p.body("<path d=\"" + roundRectPath(462, 118, 110, 64, 6) +
           "\" fill=\"#9aa1aa\" stroke=\"#5d646e\" stroke-width=\"2\"/>");
    // Both openings are subpaths of one path and share its fill. Body pieces are painted in call
    // order, so they must follow the box they lie on.
    p.body("<path d=\"" + roundRectPath(488, 134, 22, 12, 2) + roundRectPath(530, 134, 22, 12, 2) +
           "\" fill=\"#3b4048\"/>");
    chassis(p, 30, 60, 440, 180, 40);
    p.body("<path d=\"" + roundRectPath(56, 100, 70, 100, 18) +
           "\" fill=\"#3a0f14\" stroke=\"#121418\" stroke-width=\"1.5\"/>");
    // A caption is a text in the background group, so the contrast check measures it for any
    // layout that uses this picture.
    p.caption(330, 206, "vyrel", 26, "#c9ced5");
    lamp(p, 420, 90, 6);
    p.key("power", circle(250, 140, 56), symbol(Glyph::Power, kRed));
    return p;
}

}  // namespace

// A new drawing takes effect only once its function is listed here. The pictures are built anew on
// each call.
std::vector<Picture> builtinPictures() {
    return {minimalist(), channels(), shield(),   shieldGen2(),  ps4(),   us101(),
            boxee(),      kodi(),     windowsMedia(),
            mediaKeys(),  fireTv(),   xbox(),     tesmarEdition()};
}

}  // namespace layout_gen
