#pragma once
// One request of httpHelper waiting for its answer: its tag and the two
// callbacks (target + member function taking the body or the error text).
#include <string>

#include "engine/core/Object.h"
#include "game/state/Data.h"

class httpItem : public kf::Object {
public:
    static kf::Ref<httpItem> create(std::string tag, HttpCallback onSuccess, HttpCallback onFailure)
    {
        kf::Ref<httpItem> item = kf::adoptRef(new httpItem());
        item->tag = std::move(tag);
        item->onSuccess = std::move(onSuccess);
        item->onFailure = std::move(onFailure);
        return item;
    }

    std::string tag;
    HttpCallback onSuccess;
    HttpCallback onFailure;

private:
    httpItem() = default;
};
