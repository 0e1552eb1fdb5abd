#pragma once

#include <string>
#include <vector>

#include "framework/base/WinDef.h"

// One control of a dialog template. `windowClass` is "EDIT", "BUTTON" or
// the class id of a hosted control. Positions are in dialog units.
struct DialogItemTemplate {
    UINT id;
    std::string windowClass;
    std::string title;
    DWORD style;
    int x;
    int y;
    int cx;
    int cy;
};

// A dialog as the resource describes it; sizes in dialog units.
struct DialogTemplate {
    UINT id;
    DWORD style;
    DWORD exStyle;
    int cx;
    int cy;
    std::string title;
    std::vector<DialogItemTemplate> items;
};

// Makes `dialog` the template of its id.
void RegisterDialogTemplate(DialogTemplate dialog);
// The template of `id`, or null.
const DialogTemplate* FindDialogTemplate(UINT id);

// Pixels of a length in dialog units, for the dialog font (8-point
// "MS Shell Dlg": 6 x 13 pixel base units at 96 dots per inch).
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);
