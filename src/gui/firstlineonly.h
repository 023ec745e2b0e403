#pragma once

#include <QValidator>

#include <initializer_list>

class QLineEdit;

// Keeps a single-line edit box on one line. Qt's edit boxes keep the line breaks of pasted or
// dropped text; this keeps only the first line of what was put in (the text after the insertion
// point stays), as single-line edit boxes do on other desktops.
class FirstLineOnly : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override;

    // Gives each edit box one, owned by the box.
    static void install(std::initializer_list<QLineEdit*> edits);
};
