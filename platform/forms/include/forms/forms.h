// The forms layer: the form, control, timer, thread and application classes the window needs,
// with the names and ownership of a classic desktop toolkit, implemented on the platform's
// toolkit (Qt 6 Widgets, or the native Win32 controls on Windows).
//
// Ownership: a control is created with `new TKind(parent)`; the parent container owns it and
// destroys it with itself. A form without parent is owned by whoever created it (the
// Application for the main form). Nothing else in the tool calls new or delete.
//
// Events: every handler (OnClick, OnChange, OnTimer, OnCreate, OnClose) runs through one dispatch
// function, which catches what escapes the handler and shows it in the error box
// (Application.ShowException); the program then carries on.
//
// No toolkit type appears here: each control holds its native control (NativeControl, defined
// by the backend), which only the backend and its test driver can look into.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The toolkit's control (and the pieces it is made of) behind one forms control.
struct NativeControl;

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
enum TAlign { alNone, alTop, alClient };

// The error types the platform raises and reports. Message() is what the error box shows.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};
class EZeroDivide : public Exception {
public:
    using Exception::Exception;
};
class EThread : public Exception {
public:
    using Exception::Exception;
};

// Runs a handler (if set) and reports anything that escapes it through the error box.
void DispatchEvent(const TNotifyEvent& handler, TObject* sender);
void DispatchCloseEvent(const TCloseEvent& handler, TObject* sender, TCloseAction& action);

// The regional decimal separator as UTF-8 text (one byte for ".", two for U+066B), "." when the
// locale names none. Re-read when the system announces a locale change. Safe to call from any
// thread.
std::string DecimalSeparator();

class TWinControl;

// A list of texts kept by a combo box, list box or radio group; changes show at once.
class TStrings {
public:
    virtual ~TStrings() = default;
    virtual int Count() const = 0;
    virtual void Add(const std::string& text) = 0;
    virtual void Clear() = 0;
    virtual std::string operator[](int index) const = 0; // "" outside 0..Count()-1
};

class TControl : public TObject {
public:
    ~TControl() override;

    NativeControl* native() const { return native_; }
    TWinControl* Parent() const { return parent_; }

    // Position relative to the client area of the parent, in pixels.
    void SetBounds(int left, int top, int width, int height);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;

    // The control's own enabled state. A control inside a disabled container is unusable
    // whatever its own state, and gets its own state back when the container is enabled.
    bool Enabled() const;
    void SetEnabled(bool enabled);
    // True when the control can be used: its own state and that of every container above it.
    bool Usable() const;

    void SetAlign(TAlign align);
    TAlign Align() const { return align_; }

    // Position in the keyboard order among the siblings in the same container.
    void SetTabOrder(int order);
    int TabOrder() const { return tab_order_; }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);

protected:
    // Takes ownership of `native`: it is destroyed, and with it the toolkit's control, with this.
    TControl(TWinControl* parent, NativeControl* native);

private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    NativeControl* native_ = nullptr;
    TAlign align_ = alNone;
    int tab_order_ = -1;
    std::string name_;
};

// A control that contains others and lays out the aligned ones (top strips, then the filling
// one) whenever its size changes.
class TWinControl : public TControl {
public:
    ~TWinControl() override;
    const std::vector<TControl*>& Controls() const;
    void Realign();

protected:
    TWinControl(TWinControl* parent, NativeControl* native);

private:
    friend class TControl;
    struct Children;
    std::unique_ptr<Children> children_;
};

class TForm : public TWinControl {
public:
    TForm();
    ~TForm() override;

    TNotifyEvent OnCreate;
    TCloseEvent OnClose;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetClientSize(int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;

    // Runs OnCreate once. Application.CreateForm calls it; Show calls it when nobody has yet.
    void DoCreate();
    void Show();
    // Asks the window to close: OnClose runs with caHide and the window closes unless the
    // handler set caNone.
    void Close();

private:
    friend class TTimer;
    // The form's non-visual parts (its timers): owned, destroyed before its controls.
    void AdoptComponent(TObject* component);
    void ReleaseComponent(TObject* component);
    std::vector<TObject*> components_;
};

class TPanel : public TWinControl {
public:
    explicit TPanel(TWinControl* parent);
};

class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TWinControl* parent);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
};

class TRadioGroup : public TWinControl {
public:
    explicit TRadioGroup(TWinControl* parent);
    ~TRadioGroup() override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    TStrings& Items();
    void SetColumns(int columns);
    int Columns() const;
    int ItemIndex() const;
    void SetItemIndex(int index); // program's choice: raises no event

    TNotifyEvent OnClick; // only when the operator selects another entry

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TComboBox : public TControl {
public:
    explicit TComboBox(TWinControl* parent);
    ~TComboBox() override;

    TStrings& Items();
    int ItemIndex() const;
    void SetItemIndex(int index); // raises no event
    std::string Text() const;
    void SetText(const std::string& text); // raises no event

    TNotifyEvent OnChange; // only for what the operator does

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TSpinEdit : public TControl {
public:
    explicit TSpinEdit(TWinControl* parent);
    ~TSpinEdit() override;

    int32_t Value() const; // the text as a 32-bit integer, else MinValue(); never changes the text
    void SetValue(int32_t value);
    int32_t MinValue() const;
    int32_t MaxValue() const;
    void SetMinValue(int32_t value);
    void SetMaxValue(int32_t value);
    std::string Text() const;
    void SetText(const std::string& text);

    TNotifyEvent OnChange; // after every change of the text, once the form is created

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TEdit : public TControl {
public:
    explicit TEdit(TWinControl* parent);
    std::string Text() const;
    void SetText(const std::string& text); // the same text again leaves the box untouched
};

class TLabel : public TControl {
public:
    explicit TLabel(TWinControl* parent);
    std::string Caption() const;
    void SetCaption(const std::string& caption); // the label fits its text
};

class TListBox : public TControl {
public:
    explicit TListBox(TWinControl* parent);
    ~TListBox() override;
    TStrings& Items();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TButton : public TControl {
public:
    explicit TButton(TWinControl* parent);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void Click(); // as if the operator clicked it (only when usable)

    TNotifyEvent OnClick;
};

class TTimer : public TObject {
public:
    explicit TTimer(TForm* owner);
    ~TTimer() override;
    int Interval() const;
    void SetInterval(int milliseconds);
    bool Enabled() const;
    void SetEnabled(bool enabled);

    TNotifyEvent OnTimer;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A thread object: override Execute. Create one with TThread::Create<T>(args...), which
// constructs it and, unless it was made suspended, starts it. With FreeOnTerminate set (in the
// constructor), the object deletes itself when Execute returns; nobody else may touch it after
// the start then. Create throws EThread when the system refuses to start the thread.
class TThread : public TObject {
public:
    ~TThread() override;

    template <typename T, typename... Args>
    static T* Create(Args&&... args) {
        std::unique_ptr<T> thread(new T(std::forward<Args>(args)...));
        thread->AfterConstruction(); // may throw EThread; the object is freed then
        return thread.release();
    }

    void Start();   // starts a suspended thread
    void WaitFor(); // joins; not for free-on-terminate threads
    bool Finished() const;

    bool FreeOnTerminate = false;

    // The name that debuggers and the system show for the calling thread.
    static void NameThreadForDebugging(const char* name);

    // Makes the next start fail as if the system refused a new thread (tests only).
    static void FailNextStartForTesting();

protected:
    explicit TThread(bool CreateSuspended);
    virtual void Execute() = 0;

private:
    void AfterConstruction();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TApplication {
public:
    // Creates the toolkit's application unless one exists, and puts numeric formatting back to
    // "C". The program takes no command line: the toolkit is given the program's name only, and
    // argc and argv stay as they came.
    void Initialize(int& argc, char** argv);

    // Creates the main form, runs its OnCreate, and keeps it until the program ends.
    template <typename T>
    void CreateForm(T*& reference) {
        auto form = std::make_unique<T>();
        reference = form.get();
        form->DoCreate();
        AdoptMainForm(std::move(form));
    }

    // Shows the main form and runs the message loop until it has closed.
    void Run();
    void ProcessMessages();
    void Terminate();
    TForm* MainForm() const;

    // The standard error box for what escapes a handler: the message, ended with a full stop
    // when it has none ("Floating point division by zero" shows as "...by zero."), under the
    // application's name.
    void ShowException(const std::exception& error);
    void ShowException(const std::string& message);
    // Tests replace the modal box by a function that receives the text the box would show; an
    // empty function restores the box.
    void SetErrorBox(std::function<void(const std::string& message)> box);

private:
    void AdoptMainForm(std::unique_ptr<TForm> form);
    // Frees the forms while the toolkit's application still exists, also one the caller made.
    static void ReleaseFormsAtExit();
    std::unique_ptr<TForm> main_form_;
    std::vector<std::unique_ptr<TForm>> other_forms_; // forms created after the main one
    std::function<void(const std::string&)> error_box_;
};

extern TApplication Application;
