#pragma once

#include <QPlainTextEdit>

// Read-only info log that asks its dock for no more room than its minimum.
class MyPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit MyPlainTextEdit(QWidget* parent);
    ~MyPlainTextEdit() override;

    QSize sizeHint() const override;
};
