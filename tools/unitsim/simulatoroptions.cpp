// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/unitsim/simulatoroptions.h"

#include <QCommandLineParser>
#include <QDir>

namespace {
// "1,2,5" or "1-8" or a mix: the buttons as people number them, 1 to 8.
std::optional<QList<int>> readButtons(const QString &text) {
    // Elements are read from left to right and the result keeps their order and any repeats:
    // "1,1,2" becomes the indexes 0, 0, 1.
    QList<int> indexes;
    // Empty elements are dropped, so "1,,2" reads like "1,2". Text with nothing but commas passes
    // the loop without an error and is caught by the isEmpty() check after it.
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList range = part.split(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = false;
        const int first = range.first().trimmed().toInt(&firstOk);
        // A single number is treated as a range of one. lastOk then stays false, which is why it
        // is checked only when there are two parts.
        const int last = range.size() == 2 ? range.last().trimmed().toInt(&lastOk) : first;
        // Splitting at '-' also rules out negative numbers: "-3" gives an empty first part, which
        // is no number. "1-2-3" fails for its three parts and "5-3" for running backwards. One bad
        // element rejects the whole list.
        if (!firstOk || (range.size() == 2 && !lastOk) || range.size() > 2 || first < 1 ||
            last > 8 || first > last)
            return std::nullopt;
        // Turns people's numbers into indexes: "3-5" appends 2, 3 and 4.
        for (int button = first; button <= last; ++button)
            indexes.append(button - 1);
    }
    if (indexes.isEmpty())
        return std::nullopt;
    return indexes;
}
} // namespace

// Has to run before the parser processes the command line, and read() only afterwards. The names
// here must match the strings that read() looks up, because nothing but the text connects them.
void SimulatorOptions::declare(QCommandLineParser &parser) {
    parser.setApplicationDescription(
        "Plays one ticket printer and one display unit on the server's serial line.");
    parser.addHelpOption();
    // An option without a value name is a plain switch. A fourth element is the default that
    // value() returns when the option is missing, so read() can convert com, seed, reply-delay and
    // reply-jitter without asking isSet() first. The two delays per unit have no default here,
    // since theirs is whatever --reply-delay turns out to be.
    parser.addOptions({
        {"console", "No window: print one line per event on standard output."},
        {"device", "Use this serial device instead of a pseudo-terminal.", "path"},
        {"workdir", "Write COM<n>=<line device> into <folder>/comports.txt (other lines are kept).",
         "folder"},
        {"com", "The port number n for --workdir (default 1).", "n", "1"},
        {"customers", "Simulated customers pressing buttons, per minute.", "rate"},
        {"arrivals",
         "Simulated customers at random moments (a Poisson process) at rates a minute that "
         "change in steps of given seconds, e.g. 6:400,1.5 for 6 a minute for 400 s, then "
         "1.5 a minute; instead of --customers.",
         "steps"},
        {"buttons", "Buttons the simulated customers press, e.g. 1,2 or 1-8 (default 1-8).",
         "list"},
        {"press", "Press these buttons once at start-up, e.g. 1 or 1,1,2.", "list"},
        {"seed", "Seed of the simulated customers' choices and arrivals (default 1).", "n", "1"},
        {"reply-delay", "Milliseconds before each reply (default 5).", "ms", "5"},
        {"printer-reply-delay",
         "Milliseconds before each reply of the printer (default: "
         "--reply-delay).",
         "ms"},
        {"display-reply-delay",
         "Milliseconds before each reply of the display (default: "
         "--reply-delay).",
         "ms"},
        {"reply-jitter",
         "A further random 0 to this many milliseconds before each reply "
         "(default 0), drawn from --seed.",
         "ms", "0"},
        {"line-speed",
         "Play the line at its real speed, 38400 bit/s: about 260 us a byte each way, "
         "each reply after the --reply-delay turnaround."},
        {"voice-dir",
         "Folder for the announcement WAV files (default <temp>/unit-simulator-voice).", "folder"},
        {"voice-memory",
         "Start with this voice memory in both units, as if it had been downloaded: the "
         "directory page, then the data pages (voice-memory makes one from a sample list).",
         "file"},
        {"no-sound", "Write the announcement files but never play them."},
        {"silent", "Start with the units silent: no replies."},
        {"refuse", "Start with the units refusing every message."},
        {"fault-bits", "Start with these printer fault bits set (hexadecimal, 0 to F).", "hex"},
        {"bus-bytes", "Console: also print every byte on the line in hexadecimal."},
    });
}

// Checks the options one after another and returns at the first unusable value, so the caller sees
// one reason at a time. `error` is written without a null check and only on failure; on success it
// keeps its former content.
std::optional<SimulatorOptions> SimulatorOptions::read(const QCommandLineParser &parser,
                                                       QString *error) {
    SimulatorOptions options;
    options.console = parser.isSet("console");
    // value() gives an empty string for an option that was not given, and the fields use exactly
    // that as "not set".
    options.device = parser.value("device");
    options.workFolder = parser.value("workdir");
    options.sound = !parser.isSet("no-sound");
    options.silent = parser.isSet("silent");
    options.refuse = parser.isSet("refuse");
    options.busBytes = parser.isSet("bus-bytes");
    options.lineSpeed = parser.isSet("line-speed");
    options.voiceFolder = parser.isSet("voice-dir") ? parser.value("voice-dir")
                                                    : QDir::temp().filePath("unit-simulator-voice");
    options.voiceMemoryFile = parser.value("voice-memory");
    // Shared by several conversions below. Each one overwrites it, so it must be tested before the
    // next conversion runs.
    bool ok = false;
    options.comNumber = parser.value("com").toInt(&ok);
    if (!ok || options.comNumber < 1 || options.comNumber > 16) {
        *error = "--com takes a number from 1 to 16";
        return std::nullopt;
    }
    // Without the option the rate stays 0, a value that the option itself cannot set because 0 is
    // refused.
    if (parser.isSet("customers")) {
        options.customersPerMinute = parser.value("customers").toDouble(&ok);
        if (!ok || options.customersPerMinute <= 0 || options.customersPerMinute > 6000) {
            *error = "--customers takes a rate above 0 and at most 6000 a minute";
            return std::nullopt;
        }
    }
    if (parser.isSet("arrivals")) {
        options.arrivals = ArrivalSchedule::read(parser.value("arrivals"));
        if (!options.arrivals) {
            *error = "--arrivals takes rates a minute with seconds, e.g. 6:400,1.5";
            return std::nullopt;
        }
        // Comes after the schedule has been read, so a malformed --arrivals is reported before the
        // clash with --customers.
        if (parser.isSet("customers")) {
            *error = "--customers and --arrivals exclude each other";
            return std::nullopt;
        }
    }
    // Without the option the default list of all eight buttons stays in place.
    if (parser.isSet("buttons")) {
        const auto buttons = readButtons(parser.value("buttons"));
        if (!buttons) {
            *error = "--buttons takes buttons 1 to 8, e.g. 1,2 or 1-8";
            return std::nullopt;
        }
        options.buttons = *buttons;
    }
    if (parser.isSet("press")) {
        const auto presses = readButtons(parser.value("press"));
        if (!presses) {
            *error = "--press takes buttons 1 to 8, e.g. 1 or 1,1,2";
            return std::nullopt;
        }
        options.startPresses = *presses;
    }
    // toUInt() fails on a minus sign, a fraction or a number beyond 32 bits, so those are reported
    // instead of being wrapped.
    options.seed = parser.value("seed").toUInt(&ok);
    if (!ok) {
        *error = "--seed takes a whole number";
        return std::nullopt;
    }
    // A fallback of 0 or more is returned when the option is missing. A negative fallback means
    // there is none to pass: value() then supplies the default from declare(), which goes through
    // the same range check as a typed value.
    const auto milliseconds = [&parser, error](const QString &name,
                                               int fallback) -> std::optional<int> {
        if (!parser.isSet(name) && fallback >= 0)
            return fallback;
        bool read = false;
        const int value = parser.value(name).toInt(&read);
        if (!read || value < 0 || value > 10000) {
            *error = "--" + name + " takes milliseconds from 0 to 10000";
            return std::nullopt;
        }
        return value;
    };
    const auto replyDelay = milliseconds("reply-delay", -1);
    if (!replyDelay)
        return std::nullopt;
    // Must be set before the next two lines, which use it as their fallback. With only
    // --reply-delay 20 given, both units get 20; adding --printer-reply-delay 50 changes the
    // printer alone.
    options.replyDelay = *replyDelay;
    const auto printerDelay = milliseconds("printer-reply-delay", options.replyDelay);
    const auto displayDelay = milliseconds("display-reply-delay", options.replyDelay);
    const auto jitter = milliseconds("reply-jitter", -1);
    // All three have been read by now, so if several are bad, `error` names the one read last.
    if (!printerDelay || !displayDelay || !jitter)
        return std::nullopt;
    options.printerReplyDelay = *printerDelay;
    options.displayReplyDelay = *displayDelay;
    options.replyJitter = *jitter;
    if (parser.isSet("fault-bits")) {
        // Base 16: "F" is 15 and passes, while "10" is 16 and is refused. The limit leaves four
        // bits, so the cast to quint8 loses nothing.
        const uint bits = parser.value("fault-bits").toUInt(&ok, 16);
        if (!ok || bits > 0x0F) {
            *error = "--fault-bits takes a hexadecimal value from 0 to F";
            return std::nullopt;
        }
        options.faultBits = static_cast<quint8>(bits);
    }
    if (!options.device.isEmpty() && !options.workFolder.isEmpty()) {
        // The server cannot open the units' own end of a cable.
        *error = "--workdir goes with the pseudo-terminal only, not with --device";
        return std::nullopt;
    }
    // SimulatedUnits has a single mode at a time: silent units send nothing, while refusing ones
    // must answer with '?'.
    if (options.silent && options.refuse) {
        *error = "--silent and --refuse exclude each other";
        return std::nullopt;
    }
    return options;
}
