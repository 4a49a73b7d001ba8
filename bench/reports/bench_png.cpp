// A report picture's PNG packing alone: a 1600 x 1200 page of white paper
// with a frame, grid lines and an antialiased spectrum of 4096 channels,
// as the report's plots are drawn.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <cstring>

#include "ReportPng.h"

namespace {

QImage spectrumPage() {
  QImage page(1600, 1200, QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter p(&page);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
  for (int k = 1; k < 10; ++k) {
    p.drawLine(QPointF(80, 60 + 108 * k), QPointF(1560, 60 + 108 * k));
    p.drawLine(QPointF(80 + 148 * k, 60), QPointF(80 + 148 * k, 1140));
  }
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(QRectF(80, 60, 1480, 1080));
  // A falling background with noise and forty peaks.
  QPolygonF curve;
  quint32 seed = 12345;
  for (int c = 0; c < 4096; ++c) {
    seed = seed * 1664525u + 1013904223u;
    double counts = 2000.0 * std::exp(-c / 900.0) + 20.0 + double(seed >> 24) / 8.0;
    for (int k = 0; k < 40; ++k) {
      const double d = (c - 90.0 - 100.0 * k) / 3.0;
      counts += 5000.0 / (1 + k % 7) * std::exp(-0.5 * d * d);
    }
    curve << QPointF(80 + 1480.0 * c / 4096, 1140 - 1080 * std::log10(counts) / 4.5);
  }
  p.setPen(QPen(QColor(0, 85, 255), 1.5));
  p.drawPolyline(curve);
  return page;
}

}  // namespace

static void BM_PngOfPage(benchmark::State& state) {
  const QImage page = spectrumPage();
  qint64 bytes = 0;
  for (auto _ : state) {
    const QByteArray png = reports::fastRgbPng(page);
    bytes = png.size();
    benchmark::DoNotOptimize(png.constData());
  }
  state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_PngOfPage)->Unit(benchmark::kMillisecond);

// Packed and left blank for the next picture, as a report packs its plots.
static void BM_PngOfPageAndBlank(benchmark::State& state) {
  const QImage page = spectrumPage();
  QImage work = page.copy();
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.bits(), page.constBits(), size_t(page.sizeInBytes()));
    state.ResumeTiming();
    const QByteArray png = reports::fastRgbPngAndBlank(&work, QColor(Qt::white).rgba());
    benchmark::DoNotOptimize(png.constData());
  }
}
BENCHMARK(BM_PngOfPageAndBlank)->Unit(benchmark::kMillisecond);

// Smaller pages, on either side of the size below which a picture is packed
// on one thread.
static void BM_PngOfSmallerPage(benchmark::State& state) {
  const int width = int(state.range(0));
  const QImage page = spectrumPage().scaled(width, width * 3 / 4);
  for (auto _ : state) {
    const QByteArray png = reports::fastRgbPng(page);
    benchmark::DoNotOptimize(png.constData());
  }
}
BENCHMARK(BM_PngOfSmallerPage)
    ->Arg(400)
    ->Arg(500)
    ->Arg(600)
    ->Arg(800)
    ->Unit(benchmark::kMicrosecond);
