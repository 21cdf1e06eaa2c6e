#include "game/qte/QTELayer.h"

kf::Ref<QTELayer> QTELayer::create()
{
    return kf::makeInit<QTELayer>();
}

bool QTELayer::init()
{
    if (!Layer::init()) return false;
    setVisible(false);
    return true;
}
