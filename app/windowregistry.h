#pragma once

#include <QString>

#include <memory>

class Tform_main;

// Every window of the program, created once at start in a fixed order and destroyed only at
// exit. A new window is one member and one line in createAll.
class TWindowRegistry {
public:
    TWindowRegistry();
    ~TWindowRegistry();

    // Creates the windows in order; the main window's creation runs the whole start-up.
    void createAll(const QString &programFolder);

    Tform_main *form_main() const { return FForm_main.get(); }

private:
    std::unique_ptr<Tform_main> FForm_main;
};
