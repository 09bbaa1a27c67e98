// The interface for reading and moving through a comparison: the Edit menu
// (Copy, Find, Find Next, Find Previous, Go to Line), the View menu (Scroll
// Both Panes Together, the text size), the find bar under the tool bar, the
// go-to-line dialog, the keys of the preferences panel and of the
// file-choosing window's path fields. Built once the rest of the interface
// is, by the interface description.
#pragma once

class QLabel;
class QWidget;
struct ql_interface;

void ql_reading_menus_build(ql_interface &ui);

// A field of the preferences panel with the place beside it where the panel
// says why it did not take a value; the message label is made and stored
// in *message.
QWidget *ql_field_with_message(QWidget *field, QLabel **message);
