/*
 * Read-only log view with no line wrap, where Tab moves focus on instead of typing a tab.
 */
#include "MyPlainTextEdit.h"

MyPlainTextEdit::MyPlainTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTabChangesFocus(true);
    // Long log lines scroll sideways instead of wrapping.
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

MyPlainTextEdit::~MyPlainTextEdit() = default;

QSize MyPlainTextEdit::sizeHint() const
{
    return minimumSizeHint();
}
