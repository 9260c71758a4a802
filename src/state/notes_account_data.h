#pragma once

#include "auth/auth_controller.h"

#include <functional>

namespace tavrix {

class NotesController;

// The notes kept in the local store between sign-ins, for the sign-in: the account they belong to (the
// key "data_owner" of the settings box, written at every sign-in), the count of unsent changes in the
// sync queue, and the notes controller's clear to discard them.
//
// This device's organisation of the notes (pins, favourites, archive and trash membership, colours and
// categories) outlives the discard for its owner only: it is kept per account in the box
// "kept_device_state_v1" when the notes are discarded (sign-out, another account signing in), and put back
// (and forgotten there) when that account signs in again.
class NotesAccountData : public LocalAccountData
{
public:
    static constexpr const char *kOwnerKey = "data_owner";
    static constexpr const char *kKeptBox = "kept_device_state_v1";
    static constexpr const char *kKeptKey = "accounts";

    explicit NotesAccountData(std::function<NotesController *()> notes) : m_notes(std::move(notes)) {}

    std::optional<AccountOwner> owner() override;
    // The boxes of another program were imported and nobody has signed in since (box_import.h).
    bool awaitsOwner() override;
    // Also puts back the organisation kept for this account.
    void setOwner(const AccountOwner &owner) override;
    int unsentChanges() override;
    // Keeps this device's organisation for the owner (when known), then clears the notes state and caches.
    QCoro::Task<> discard() override;

private:
    void keepForOwner();
    void restoreFor(const AccountOwner &owner);

    std::function<NotesController *()> m_notes;
};

} // namespace tavrix
