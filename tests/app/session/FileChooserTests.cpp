// The real file dialogs of the session's operations, driven as a user would: a project package is
// one item, picked rather than stepped into, and replacing one asks first.

#include "app/support/AppTestSupport.hpp"
#include "app/support/DialogScript.hpp"
#include "session/FileChooser.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>

namespace ostraline::test {
namespace {

// Opens real dialogs through fileDialogChooser and works them with a list of steps given to a
// DialogScript beforehand, because the chooser call does not return until its dialog is closed. A
// step receives the modal widget on show and returns false while what it needs is not there yet,
// or true once it has acted. Presses that may close the dialog or raise a question are queued, so
// the step returns before they take effect. After the call, the tests compare the chosen path and,
// in most cases, ask the script whether it ran to its end.
DialogScript::Step onDialog(std::function<bool(QFileDialog&)> act) {
    return [act](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        return dialog && act(*dialog);
    };
}

// Returns false while the modal widget is something other than a message box, so the step waits
// for the question to appear. The text is copied out before the click, since the click closes the
// box. The box must contain the given button, because QMessageBox::button returns null for one it
// lacks.
DialogScript::Step answer(QMessageBox::StandardButton button, QString* question = nullptr) {
    return [button, question](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return false;
        if (question) *question = box->text();
        box->button(button)->click();
        return true;
    };
}

QString text(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

void makePackage(const std::filesystem::path& folder) {
    // This creates the package folder as well as Media inside it, so it must come before the
    // document file is written.
    std::filesystem::create_directories(folder / "Media");
    std::ofstream(folder / "Document.json") << "{}";
}

// Clicks (or double-clicks, from a queued call) the item at `path` in the dialog's file view, once
// the dialog's folder has been read.
bool clickItem(QFileDialog& dialog, const std::filesystem::path& path, bool twice = false) {
    QAbstractItemView* view = nullptr;
    // These are the object names of the two views inside Qt's own dialog widget. Just one of them
    // is visible at a time, depending on the view mode, and a click has to go to that one.
    for (const char* name : {"listView", "treeView"}) {
        auto* candidate = dialog.findChild<QAbstractItemView*>(QString::fromLatin1(name));
        if (candidate && candidate->isVisible()) view = candidate;
    }
    if (!view) return false;
    QModelIndex shown;
    // The file model fills in the background, so a row can be missing at first. The function then
    // returns false and the step can be tried again.
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        const QModelIndex candidate = view->model()->index(row, 0, view->rootIndex());
        if (candidate.data().toString() == text(path.filename())) shown = candidate;
    }
    if (!shown.isValid()) return false;
    // Without a window manager nobody activates the dialog, and a click would move no focus.
    QApplication::setActiveWindow(&dialog);
    // Scrolling comes before asking for the rectangle: an item outside the visible part has a
    // rectangle outside the viewport, and the click would miss it.
    view->scrollTo(shown);
    const QPoint at = view->visualRect(shown).center();
    if (twice) {
        QWidget* viewport = view->viewport();
        // The viewport and the point are captured by value, because the lambda runs from the event
        // loop after this function has returned. A question raised by the second press then does
        // not hold up the step that caused it.
        QMetaObject::invokeMethod(
            viewport,
            [viewport, at] {
                // A double-click is a click and then the second press.
                QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
                QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
            },
            Qt::QueuedConnection);
    } else {
        // A single click is sent at once, so its effect, such as the name field being filled, can
        // be checked as soon as this returns.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    return true;
}

// Presses the dialog's Save, Open or Choose button, from a queued call.
void pressAccept(QFileDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(buttons);
    for (QAbstractButton* button : buttons->buttons()) {
        // The button is found by its role, as its label changes with the kind of dialog.
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
            // The click can raise the replace question, which waits for an answer. Called
            // directly, it would keep this step from returning, and the next step is the one that
            // answers.
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
    }
    FAIL() << "no accept button";
}

// Types a name into the dialog's name field, over what it holds.
void typeName(QFileDialog& dialog, const QString& name) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(edit);
    edit->setText(name);
}

// An absent field reads as an empty string, so a comparison with an expected name fails instead of
// reading through null.
QString nameField(QFileDialog& dialog) {
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return edit ? edit->text() : QString();
}

TEST(FileChooser, TheSaveDialogProposesTheNameAndPicksAnExistingPackageInsteadOfSteppingIn) {
    TempDir dir;
    const auto existing = dir / "Old.ostraline";
    makePackage(existing);
    std::filesystem::create_directories(dir / "Plain folder");

    struct Case {
        const char* name;
        std::deque<DialogScript::Step> steps;
        std::optional<std::filesystem::path> chosen;
    };
    QString proposed;
    QString question;
    // Not const, because the steps are moved out of each case into its script.
    Case cases[] = {
        {"the proposed name as it stands",
         {onDialog([&](QFileDialog& d) {
             d.setDirectory(text(dir.path()));
             // Read after the change of folder, so this also shows that the proposed name survives
             // setDirectory.
             proposed = nameField(d);
             pressAccept(d);
             return true;
         })},
         dir / "Untitled.ostraline"},
        {"a click on a package fills the name, Save asks, Replace picks it",
         {onDialog([&](QFileDialog& d) {
              d.setDirectory(text(dir.path()));
              return true;
          }),
          onDialog([&](QFileDialog& d) { return clickItem(d, existing) && nameField(d) == "Old.ostraline"; }),
          onDialog([&](QFileDialog& d) {
              pressAccept(d);
              return true;
          }),
          answer(QMessageBox::Yes, &question)},
         existing},
        {"double-clicking a package (stepping in) asks; No stays in its folder, then cancel",
         {onDialog([&](QFileDialog& d) {
              d.setDirectory(text(dir.path()));
              return true;
          }),
          onDialog([&](QFileDialog& d) { return clickItem(d, existing, true); }), answer(QMessageBox::No),
          onDialog([&](QFileDialog& d) {
              // After No the dialog must still be in the folder that holds the package; had it
              // stepped in, this would be the package's own path.
              EXPECT_EQ(std::filesystem::path(d.directory().absolutePath().toStdString()), dir.path());
              d.reject();
              return true;
          })},
         std::nullopt},
        {"a plain folder is stepped into as usual",
         {onDialog([&](QFileDialog& d) {
              d.setDirectory(text(dir.path()));
              // Accepting the name of a plain folder enters it instead of choosing it, so the
              // dialog stays open for the next step.
              typeName(d, QStringLiteral("Plain folder"));
              pressAccept(d);
              return true;
          }),
          onDialog([&](QFileDialog& d) {
              // Waits until the dialog has entered the folder. Typing the name earlier could save
              // into the parent folder instead.
              if (std::filesystem::path(d.directory().absolutePath().toStdString()) != dir / "Plain folder")
                  return false;
              typeName(d, QStringLiteral("Demo.ostraline"));
              pressAccept(d);
              return true;
          })},
         dir / "Plain folder" / "Demo.ostraline"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript script(std::move(c.steps));
        const auto chosen =
            fileDialogChooser({FileRequest::Kind::saveProject, QStringLiteral("Untitled.ostraline")});
        // Fails if the dialog ended before the steps ran out, even when the returned path happens
        // to be right.
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(chosen ? std::optional(chosen->filePath()) : std::nullopt, c.chosen);
    }
    // Both strings are filled through references by the first two cases, so they are checked once
    // the loop is done.
    EXPECT_EQ(proposed, "Untitled.ostraline");
    EXPECT_TRUE(question.startsWith("Old.ostraline")) << question.toStdString();
}

TEST(FileChooser, TheOpenDialogPicksAPackageChosenOrSteppedInto) {
    TempDir dir;
    const auto package = dir / "Demo.ostraline";
    makePackage(package);
    std::filesystem::create_directories(dir / "Plain folder");

    struct Case {
        const char* name;
        std::function<bool(QFileDialog&)> act; // true once done
        std::optional<std::filesystem::path> chosen;
    };
    // Selecting a package needs the accept button as well, while a double-click alone ends the
    // dialog with the package chosen. A plain folder is handed back too; the chooser does not turn
    // it down.
    const Case cases[] = {
        {"a package selected and chosen",
         [&](QFileDialog& d) {
             if (!clickItem(d, package)) return false;
             pressAccept(d);
             return true;
         },
         package},
        {"a package double-clicked", [&](QFileDialog& d) { return clickItem(d, package, true); }, package},
        {"a plain folder chosen (the session then says it is not a package)",
         [&](QFileDialog& d) {
             if (!clickItem(d, dir / "Plain folder")) return false;
             pressAccept(d);
             return true;
         },
         dir / "Plain folder"},
        {"cancelled",
         [](QFileDialog& d) {
             d.reject();
             return true;
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogScript script({onDialog([&](QFileDialog& d) {
                                 // A package is a folder on disk, so the open dialog has to pick
                                 // directories, not files.
                                 EXPECT_EQ(d.fileMode(), QFileDialog::Directory);
                                 d.setDirectory(text(dir.path()));
                                 return true;
                             }),
                             onDialog(c.act)});
        const auto chosen = fileDialogChooser({FileRequest::Kind::openProject, {}});
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(chosen ? std::optional(chosen->filePath()) : std::nullopt, c.chosen);
    }
}

TEST(FileChooser, TheExportDialogProposesTheNameAndStartsWhereTheLastEnded) {
    TempDir dir;
    QString proposed;
    QString startedIn;
    DialogScript first({onDialog([&](QFileDialog& d) {
        // Taken before typeName overwrites the field.
        proposed = nameField(d);
        d.setDirectory(text(dir.path()));
        typeName(d, QStringLiteral("Demo.mov"));
        pressAccept(d);
        return true;
    })});
    const auto chosen =
        fileDialogChooser({FileRequest::Kind::exportDestination, QStringLiteral("Untitled.mov")});
    EXPECT_EQ(proposed, "Untitled.mov");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->filePath(), dir / "Demo.mov");

    // The request carries no folder, so the starting folder seen here must have been remembered
    // from the first dialog. The temporary folder still exists at this point, so the dialog can
    // open in it.
    DialogScript second({onDialog([&](QFileDialog& d) {
        startedIn = d.directory().absolutePath();
        d.reject();
        return true;
    })});
    EXPECT_FALSE(fileDialogChooser({FileRequest::Kind::exportDestination, QStringLiteral("Untitled.mov")}));
    EXPECT_EQ(startedIn, text(dir.path()));
}

TEST(FileChooser, TheMusicAndMovieDialogsOfferTheirFilesAndAnswerThePickedOneOrNothing) {
    TempDir dir;
    const auto song = dir / "Night Drive.m4a";
    const auto movie = dir / "Screencast.mp4";
    // One byte is enough, because the chooser hands back a path and the test does not open the
    // file as media.
    std::ofstream(song) << "x";
    std::ofstream(movie) << "x";
    struct Case {
        const char* name;
        FileRequest::Kind kind;
        std::filesystem::path file;
        QString filterStart;
    };
    const Case cases[] = {
        {"music", FileRequest::Kind::music, song, QStringLiteral("Audio files (*.mp3 *.m4a ")},
        {"movie", FileRequest::Kind::movie, movie, QStringLiteral("Movies (*.mov *.mp4 ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList offered;
        // Starts as a mode other than the expected one, so a step that never ran cannot pass the
        // check below.
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        DialogScript pick({onDialog([&](QFileDialog& d) {
            offered = d.nameFilters();
            mode = d.fileMode();
            d.setDirectory(text(dir.path()));
            typeName(d, QString::fromStdString(c.file.filename().string()));
            pressAccept(d);
            return true;
        })});
        const auto chosen = fileDialogChooser({c.kind, {}});
        EXPECT_TRUE(pick.finished());
        EXPECT_EQ(mode, QFileDialog::ExistingFile);
        EXPECT_EQ(offered, nameFilters(c.kind));
        // Asserted before front() is called, which needs a list that is not empty.
        ASSERT_EQ(offered.size(), 1);
        EXPECT_TRUE(offered.front().startsWith(c.filterStart)) << offered.front().toStdString();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->filePath(), c.file);

        // The first script is still in scope but has used up its steps, so this one alone answers
        // the second dialog.
        DialogScript cancel({onDialog([](QFileDialog& d) {
            d.reject();
            return true;
        })});
        EXPECT_FALSE(fileDialogChooser({c.kind, {}}));
        EXPECT_TRUE(cancel.finished());
    }
}
} // namespace
} // namespace ostraline::test
