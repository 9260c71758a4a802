#pragma once

#include "auth/auth_controller.h"

#include <functional>

namespace tavrix {

class NotesController;

// The notes kept in the local store between sign-ins, for the sign-in: the account they belong to (the
// key "data_owner" of the settings box, written at every sign-in), the count of unsent changes in the
// sync queue, and the notes controller's clear to discard them.
class NotesAccountData : public LocalAccountData
{
public:
    static constexpr const char *kOwnerKey = "data_owner";

    explicit NotesAccountData(std::function<NotesController *()> notes) : m_notes(std::move(notes)) {}

    std::optional<AccountOwner> owner() override;
    // The boxes of another program were imported and nobody has signed in since (box_import.h).
    bool awaitsOwner() override;
    void setOwner(const AccountOwner &owner) override;
    int unsentChanges() override;
    QCoro::Task<> discard() override;

private:
    std::function<NotesController *()> m_notes;
};

} // namespace tavrix
