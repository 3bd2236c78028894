#pragma once

#include "Ui_corvane.h"
#include "corvane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Writes a binary point file: 12-byte records of three little-endian floats.
inline void writeBov(const QString& path, const std::vector<float>& xyz)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(xyz.data()), qint64(xyz.size() * sizeof(float)));
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One message box as the window asked for it.
struct Message
{
    corvane::MessageKind kind;
    QString title;
    QString text;
};

// A fresh main window in a temporary current directory, with every outward call recorded: file and
// directory dialogs answer from queues (empty = cancelled), program starts and message boxes are
// only noted. The process-wide "loaded" flags start false.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        baseLoaded = false;
        scanLoaded = false;
        window = std::make_unique<corvane>();
        ui = window->form();
        window->openFileName
            = [this](QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
                  dialogs.push_back({ parent, caption, start, filter });
                  if (fileAnswers.empty())
                      return QString();
                  const QString answer = fileAnswers.front();
                  fileAnswers.erase(fileAnswers.begin());
                  return answer;
              };
        window->openDirectory = [this](QWidget* parent, const QString& caption, const QString& start) {
            dialogs.push_back({ parent, caption, start, QString() });
            return directoryAnswer;
        };
        window->startAttached = [this](QProcess& process, const QString& program) {
            attachedStarts.push_back({ &process, program });
        };
        window->startDetached = [this](const QString& program, const QStringList& arguments) {
            detachedStarts.push_back({ program, arguments });
        };
        realShowMessage = window->showMessage;
        window->showMessage = [this](corvane::MessageKind kind, const QString& title, const QString& text) {
            messages.push_back({ kind, title, text });
        };
    }

    void TearDown() override
    {
        window.reset();
        QDir::setCurrent(previousDir);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // Presses a button of the form the way a user does.
    static void press(QAbstractButton* button) { button->click(); }

    void loadBase(const QString& file)
    {
        fileAnswers = { file };
        press(ui->cmdLoadBase);
    }

    void loadScan(const QString& file)
    {
        fileAnswers = { file };
        press(ui->cmdLoadScan);
    }

    // Closed sub-windows delete themselves later; let that happen now.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    struct Dialog
    {
        QWidget* parent;
        QString caption;
        QString start;
        QString filter;
    };
    struct AttachedStart
    {
        QProcess* process;
        QString program;
    };
    struct DetachedStart
    {
        QString program;
        QStringList arguments;
    };

    QTemporaryDir dir;
    QString previousDir;
    std::unique_ptr<corvane> window;
    Ui_corvane* ui = nullptr;
    std::vector<QString> fileAnswers;
    QString directoryAnswer;
    std::vector<Dialog> dialogs;
    std::vector<AttachedStart> attachedStarts;
    std::vector<DetachedStart> detachedStarts;
    std::vector<Message> messages;
    // The window's own message boxes, for the tests that answer real ones.
    std::function<void(corvane::MessageKind, const QString&, const QString&)> realShowMessage;
};

// Answers the next real modal message box with its default button and keeps its title and text.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer()
    {
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            buttons = box->buttons().size();
            ++answered;
            box->accept();
        });
        timer.start(5);
    }

    QTimer timer;
    QString title;
    QString text;
    int buttons = 0;
    int answered = 0;
};
