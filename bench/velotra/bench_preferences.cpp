// The preferences dialog on a full store (every key written once by a
// dialog's OK first): built and loaded, and OK pressed with one value changed.
#include <benchmark/benchmark.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>

#include "PreferenceDialog.h"
#include "Prompts.h"
#include "VelotraBenchMain.h"
#include "VelotraSettings.h"

namespace {

UserRights admin() {
  UserRights r;
  r.set(0);
  r.set(1);
  return r;
}

// Every key of every page in the store, as after the first OK.
void fillStore() {
  ScopedPrompts prompts;
  PreferenceDialog d(admin(), nullptr);
  d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
      ->button(QDialogButtonBox::Ok)
      ->click();
}

void BM_PreferenceDialogOpen(benchmark::State& state) {
  fillStore();
  ScopedPrompts prompts;
  for (auto _ : state) {
    PreferenceDialog d(admin(), nullptr);
    benchmark::DoNotOptimize(d.windowTitle());
  }
  state.counters["keys"] = VelotraSettings().allKeys().size();
}
BENCHMARK(BM_PreferenceDialogOpen)->Unit(benchmark::kMillisecond);

void BM_PreferenceDialogSave(benchmark::State& state) {
  fillStore();
  ScopedPrompts prompts;
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<PreferenceDialog>(admin(), nullptr);
    QPushButton* ok =
        d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
    // One value changed, as a user does: the store is written each time.
    auto* font = d->findChild<QSpinBox*>(QStringLiteral("spectrumFontSizeSpinBox"));
    font->setValue(font->value() == 12 ? 13 : 12);
    state.ResumeTiming();
    ok->click();
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PreferenceDialogSave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runVelotraBenchmarks(argc, argv); }
