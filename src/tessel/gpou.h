#pragma once
// "GPO Setup": the GPO trigger timecodes, the 32 locate cues and the 16 loops of the
// machine-control image, edited as tables. Tag chooses the table before a showing:
// 1 GPO, 2 Cues, 3 Loops.
//
// The grids always mirror the image: every Save, Reset All and 1 to All writes the
// table back at once, the grids are filled again whenever the table changes under
// them (an Open, an upload, another editor), and a write-back only ever writes the
// table that the grids were filled for.

#include "tesselstate.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QTimer;
class QValidator;
class TDownloadf;
class TJyeButton;

// Room for a cell's text in a grid column of this width.
int textroom(int columnwidth);

// A string grid: row 0 holds the column headers, column 0 the entry names; whole rows
// are selected and no cell is edited in place.
class TStringGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TStringGrid(QWidget *parent = nullptr);

    int Tag = 0;

    int RowCount() const { return rowCount(); }
    void setRowCount(int rows);
    int ColCount() const { return columnCount(); }
    void setColCount(int cols);
    // Empty outside the grid; writes outside it are ignored.
    QString Cells(int col, int row) const;
    void setCells(int col, int row, const QString &text);
    int Row() const; // selected row, 1 when none is
    void setRow(int row);

    std::function<void(TStringGrid *sender, int row)> OnMouseDown; // row under the press, -1 outside
    std::function<void(TStringGrid *sender, QChar key)> OnKeyPress;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitcell(QTableWidgetItem *item, int col);
    bool shown = false;   // cells are fitted to their columns from the first showing on
};

// A line edit that reports focus entry and character keys to its form.
class TFormEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    std::function<void()> OnEnter;
    std::function<void(QChar key)> OnKeyPress;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

class TGPOF : public QWidget
{
    Q_OBJECT
public:
    TGPOF(TesselState &state, QWidget *parent = nullptr);

    // The device link window of the Connect menu; made after this window, set by the program.
    TDownloadf *Downloadf = nullptr;
    ~TGPOF() override;

    int Tag = 1;        // mode to lay out at the next showing: 1 GPO, 2 Cues, 3 Loops
    int lastentry = 11; // last entry of the laid-out mode
    int currow = 1;     // row of the last press in a grid, 0 on a header row
    int editrow = 0;    // row whose values are in the edit box

    // The main window's commands, set by the program.
    std::function<void()> mainOpen1Click;
    std::function<void()> mainSave1Click;
    std::function<void()> mainSaveAs1Click;
    std::function<void()> mainupdkbddta;

    QWidget *client = nullptr;
    std::array<QLabel *, 4> labels{};
    std::array<TStringGrid *, 4> grids{};
    QLabel *&Label1 = labels[0];
    QLabel *&Label2 = labels[1];
    QLabel *&Label3 = labels[2];
    QLabel *&Label4 = labels[3];
    TStringGrid *&Grid1 = grids[0];
    TStringGrid *&Grid2 = grids[1];
    TStringGrid *&Grid3 = grids[2];
    TStringGrid *&Grid4 = grids[3];
    QGroupBox *editbox = nullptr;
    TFormEdit *tcedit = nullptr;
    TFormEdit *ClipEdit = nullptr;
    TJyeButton *savekey = nullptr;
    TJyeButton *Cancel1 = nullptr;
    TJyeButton *Rstall = nullptr;
    TJyeButton *one2all = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QMenu *FileMenu = nullptr;
    QMenu *ConnectMenu = nullptr;
    QAction *Open1 = nullptr;
    QAction *Save1 = nullptr;
    QAction *SaveAs1 = nullptr;
    QAction *Download1 = nullptr;

    // The main window's Set menu: the mode, then a showing; on an open window the
    // new mode is laid out and filled at once.
    void showmode(int tag);
    // The table may have changed outside (an Open, an upload, another editor): refill
    // the grids from it, and lay out again when Tag names another mode.
    void imagechanged();

    // Mode whose entries the grids hold (0 before the first fill).
    int filledmode() const { return FFilled; }

    void setgpo();
    void setcues();
    void setloops();
    void FormShow();
    void FormClose();
    void startedit(TStringGrid *grid);
    void Grid1MouseDown(TStringGrid *Sender, int row);
    void Grid1KeyPress(TStringGrid *Sender, QChar key);
    void tceditEnter();
    void tceditKeyPress(QChar key);
    void ClipEditKeyPress(QChar key);
    void savekeyClick();
    void Cancel1Click();
    void RstallClick();
    void one2allClick();
    void Open1Click();
    void Save1Click();
    void SaveAs1Click();
    void Download1Click();

    // Text of an edit box field as the grid stores it: 11 characters, an unfilled
    // digit place as a blank.
    QString tctext() const;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct Cell {
        int grid; // 0..3
        int row;
    };
    // Where entry i of a mode stands: its row (the In row for loops).
    static Cell place(int mode, int i);
    static int entries(int mode);
    std::vector<std::uint8_t> table(int mode) const;

    void build(); // the client area, once
    void layout(int mode, const QString &caption, int last);
    int gridstop() const;   // top of the grids, under their titles
    void placeeditbox();
    void centre(int k);
    void fill();
    void writeback();
    bool sync(); // true when it laid the window out for another mode
    void offerdownload();

    TesselState &st;
    QTimer *FWatch = nullptr;
    int FFilled = 0;                    // mode the grids were filled for
    std::vector<std::uint8_t> FTable;   // that table as the grids last matched it
    QValidator *tcvalidator = nullptr;   // digits typed into the timecode box
};
