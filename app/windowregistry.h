#pragma once

#include <QString>

#include <memory>

class TForm_desk_open;
class TForm_setting;
class TPrintSurface;
class TForm_diancan;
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
    TForm_diancan *form_diancan() const { return FForm_diancan.get(); }
    TForm_desk_open *form_desk_open() const { return FForm_desk_open.get(); }
    TForm_setting *form_setting() const { return FForm_setting.get(); }

private:
    std::unique_ptr<TPrintSurface> FPrintSurface; // the printers the tickets go to
    // Declared in creation order; destroyed in reverse, the main window last.
    std::unique_ptr<Tform_main> FForm_main;
    std::unique_ptr<TForm_diancan> FForm_diancan;
    std::unique_ptr<TForm_setting> FForm_setting;
    std::unique_ptr<TForm_desk_open> FForm_desk_open;
};
