#include "snapshot/Snapshot.h"

#include "chrome/Shadow.h"
#include "notebook/NotebookController.h"

#include <algorithm>
#include <cmath>

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace devev::Snapshot {

namespace {

// The screenshot's frame around the window: a margin on every side, the window's rounded corners,
// its shadow (below it on screen) and a faint outline.
constexpr double margin = 48;
constexpr double cornerRadius = 12;
constexpr double shadowBlur = 30;
constexpr QPointF shadowOffset{0, 10};
constexpr double shadowAlpha = 0.45;
constexpr double outlineAlpha = 0.12;
// The shadow is soft enough to be blurred at half a point per pixel and scaled up.
constexpr double shadowResolution = 0.5;
// The most pixels a picture may have. Drawing takes time and memory in proportion: a picture of
// 1.6 billion pixels (6.4 GB) took minutes. A 4K window at twice the scale is 36 million.
constexpr double maxPicturePixels = 50e6;

// Whether the picture of a window of that size, with its margin, stays within the bound.
bool fitsInPicture(QSizeF windowSize, double scale)
{
    const double width = scale * (std::max(windowSize.width(), 0.0) + 2 * margin);
    const double height = scale * (std::max(windowSize.height(), 0.0) + 2 * margin);
    return width * height <= maxPicturePixels;
}

QColor black(double alpha)
{
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha));
}

QColor white(double alpha)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

// An image to draw the widget into at its screen's pixel ratio; null when none can be made.
QImage bitmapFor(const QWidget &widget)
{
    const double ratio = widget.devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(widget.width() * ratio)),
                       static_cast<int>(std::ceil(widget.height() * ratio)));
    if (pixels.isEmpty())
        return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

Expected<QByteArray, QString> encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return fail(describe(Error::pngEncoding));
    return bytes;
}

Outcome writePng(const QImage &image, const QString &path)
{
    const auto bytes = encodePng(image);
    if (!bytes)
        return bytes.failure();
    return writeFile(path, *bytes);
}

// The window on its rounded shape: the blurred backdrop behind its translucent areas (unless
// transparency is reduced), then the window as it draws itself.
QImage windowLayer(const QImage &capture, QSizeF windowSize, QSizeF canvasSize,
                   bool reduceTransparency)
{
    QImage layer(capture.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return {};
    layer.setDevicePixelRatio(capture.devicePixelRatio());
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!reduceTransparency) {
        const QImage backdrop = blurredBackdrop(canvasSize, capture.devicePixelRatio());
        if (!backdrop.isNull())
            painter.drawImage(QRectF(QPointF(-margin, -margin), canvasSize), backdrop);
    }
    painter.drawImage(QPointF(0, 0), capture);
    // Clearing the corners with an antialiased shape keeps them smooth, as a clip would not.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), windowSize), cornerRadius, cornerRadius);
    QPainterPath corners;
    corners.addRect(QRectF(QPointF(0, 0), windowSize));
    corners = corners.subtracted(shape);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(corners, Qt::black);
    return layer;
}

// Delivers the resizes the widget and its children have pending, parents first, as showing them
// would; whether there was any.
bool sendPendingResizes(QWidget &widget)
{
    bool sent = false;
    if (widget.testAttribute(Qt::WA_PendingResizeEvent)) {
        widget.setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resize(widget.size(), QSize());
        QCoreApplication::sendEvent(&widget, &resize);
        sent = true;
    }
    const QObjectList children = widget.children();
    for (QObject *child : children) {
        auto *childWidget = qobject_cast<QWidget *>(child);
        if (childWidget && !childWidget->isWindow())
            sent = sendPendingResizes(*childWidget) || sent;
    }
    return sent;
}

// A window of standard controls is laid out by its layouts and settles at its sizes as it would
// before its first paint on screen; it is not shown, as some windows would ask to be raised. A
// scroll area decides whether its scroll bars show in a call it queues for itself once its size
// has reached it, so that call is delivered too, until no size is pending any more.
void prepareHidden(QWidget &window)
{
    window.ensurePolished();
    if (QLayout *layout = window.layout())
        layout->activate();
    constexpr int rounds = 4;
    for (int round = 0; round < rounds && sendPendingResizes(window); ++round) {
        for (QAbstractScrollArea *area : window.findChildren<QAbstractScrollArea *>())
            QCoreApplication::sendPostedEvents(area, QEvent::MetaCall);
    }
}

} // namespace

// A plain write that replaces the file: the pictures are no data the user keeps.
Outcome writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return fail(QStringLiteral("could not write %1: %2").arg(path, file.errorString()));
    return std::monostate{};
}

void layOutCompletely(QWidget &window)
{
    window.ensurePolished();
    window.setAttribute(Qt::WA_DontShowOnScreen);
    // Showing carries out every pending move, resize and layout; nothing reaches a screen.
    window.show();
    if (QLayout *layout = window.layout())
        layout->activate();
}

QString describe(Error error)
{
    switch (error) {
    case Error::noWindowBitmap:
        return QStringLiteral("the window gave no image to draw into (Snapshot error 1)");
    case Error::pngEncoding:
        return QStringLiteral("the picture could not be encoded as PNG (Snapshot error 2)");
    case Error::noViewBitmap:
        return QStringLiteral("a view gave no image to draw into (Snapshot error 3)");
    case Error::noCanvas:
        return QStringLiteral("the picture is too large to draw (Snapshot error 4)");
    }
    return QString();
}

Outcome render(const Options &options, const QString &outputFile, const QString &scratchFolder)
{
    // Checked before anything is built: a huge window alone takes long to lay out and draw.
    if (!fitsInPicture(options.size, qGuiApp->devicePixelRatio()))
        return fail(describe(Error::noCanvas));
    Scene scene = makeWindow(options, scratchFolder);
    QWidget &window = *scene.window;
    // Behind its translucent tint the window shows what lies under it; here that is the blurred
    // backdrop, so the window draws no background of its own.
    scene.notebook->rootView()->setAutoFillBackground(false);

    // The window as built, on the screen it stands on.
    if (!fitsInPicture(window.size(), window.devicePixelRatioF()))
        return fail(describe(Error::noCanvas));
    QImage capture = bitmapFor(window);
    if (capture.isNull())
        return fail(describe(Error::noWindowBitmap));
    window.render(&capture, QPoint(), QRegion(), QWidget::DrawChildren);

    const QSizeF windowSize(window.width(), window.height());
    const double scale = capture.width() / windowSize.width();
    const QSizeF canvasSize(windowSize.width() + 2 * margin, windowSize.height() + 2 * margin);
    QImage canvas(QSize(static_cast<int>(scale * canvasSize.width()),
                        static_cast<int>(scale * canvasSize.height())),
                  QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return fail(describe(Error::noCanvas));
    canvas.setDevicePixelRatio(scale);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawBackdrop(painter, QRectF(QPointF(0, 0), canvasSize));

        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(margin, margin), windowSize), cornerRadius,
                             cornerRadius);
        QPointF shadowOrigin;
        const QImage shadow
            = shadowImage(shape, black(shadowAlpha), shadowBlur, shadowResolution, &shadowOrigin);
        const QSizeF shadowSize(shadow.width() / shadowResolution,
                                shadow.height() / shadowResolution);
        painter.drawImage(QRectF(shadowOrigin + shadowOffset, shadowSize), shadow,
                          QRectF(shadow.rect()));
        painter.fillPath(shape, black(0.01));

        const QImage layer
            = windowLayer(capture, windowSize, canvasSize, options.reduceTransparency);
        if (layer.isNull())
            return fail(describe(Error::noCanvas));
        painter.drawImage(QPointF(margin, margin), layer);

        painter.setPen(QPen(white(outlineAlpha), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
    const auto written = writePng(canvas, outputFile);
    if (!written)
        return written;
    window.close();
    return std::monostate{};
}

Outcome renderView(QWidget &view, const std::optional<QColor> &background,
                   const QString &outputFile)
{
    prepareHidden(view);
    QImage bitmap = bitmapFor(view);
    if (bitmap.isNull())
        return fail(describe(Error::noViewBitmap));
    QWidget::RenderFlags flags = QWidget::DrawWindowBackground | QWidget::DrawChildren;
    if (background) {
        QPainter painter(&bitmap);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(view.size())), *background);
        // The view draws over the given background instead of its own.
        flags = QWidget::DrawChildren;
    }
    view.render(&bitmap, QPoint(), QRegion(), flags);
    return writePng(bitmap, outputFile);
}

Outcome renderWindow(QWidget &window, const QString &outputFile)
{
    prepareHidden(window);
    QImage bitmap = bitmapFor(window);
    if (bitmap.isNull())
        return fail(describe(Error::noViewBitmap));
    window.render(&bitmap);
    return writePng(bitmap, outputFile);
}

} // namespace devev::Snapshot
