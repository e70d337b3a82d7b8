#pragma once

// A window whose controls are made once, the first time it is shown or something needs them: a
// start that never opens it does not pay for them. The window makes them in build(); ensureBuilt()
// is for whatever needs them before the first show (a test, a fill from outside).
template <typename Base>
class TBuiltOnFirstShow : public Base {
public:
    using Base::Base;
    void ensureBuilt()
    {
        if (FBuilt)
            return;
        FBuilt = true;
        build();
    }
    void setVisible(bool visible) override
    {
        if (visible)
            ensureBuilt();
        Base::setVisible(visible);
    }

protected:
    virtual void build() = 0;
    bool built() const { return FBuilt; }

private:
    bool FBuilt = false;
};
