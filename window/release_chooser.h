// The window program needs a release to work with: the program's own file when it carries its
// payload, else a release file named on the command line or chosen by the user. Without one the
// window would open with empty texts, so the user is asked for a file first.
#pragma once

#include <QStringList>

#include <string>

class QWidget;

namespace zan {

// The box's text for a program file without a payload.
extern const char kNoFirmwareText[];

// Where the window program's release comes from, by its command line `zanflash [/ud] [RELEASE]`.
struct ReleaseChoice {
  std::string path;     // the release to read, or empty when the user must choose one
  std::string problem;  // why the user must choose one (the box's text); empty when path is set
  std::string details;  // the technical reason behind problem, for the box's Details
};

// The box's words for a file that is no release, in plain terms (what it looks like, what to
// choose instead); why: the technical reason, which goes behind Details.
std::string NotAReleaseText(const QString& path);

// arguments: the command line after the toolkit's own options were taken out, without the
// program's name. own_file: the program's own file.
ReleaseChoice ChooseRelease(const QStringList& arguments, const std::string& own_file);

// Shows problem in a box with a button that opens a file dialog, details behind its Details
// button; the chosen file is checked as a release, and the box comes back with the reason when
// it is none. Returns the path of the
// release chosen, or empty when the user cancelled the box.
std::string AskForRelease(const std::string& problem, const std::string& details = std::string(),
                          QWidget* parent = nullptr);

}  // namespace zan
