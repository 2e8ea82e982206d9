// Tension and speed since the page opened, on a canvas (uPlot). Drawn inside the view's frame,
// and only when a value has come since the last drawing: never more often than the screen shows.
import uPlot from 'uplot';

function colour(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

export class Trend {
  constructor(box, theme) {
    this.box = box;
    this.theme = theme;
    this.drawn = -1;
    this.width = this.boxWidth();
    const text = colour('--secondary-text');
    const grid = colour('--divider');
    this.plot = new uPlot({
      width: this.width,
      height: 240,
      scales: { x: { time: true }, kg: { auto: true }, spd: { auto: true } },
      series: [
        { label: '时间' },
        { label: '张力 kg', scale: 'kg', stroke: colour('--tension'), width: 1.5,
          points: { show: false } },
        { label: '速度 km/h', scale: 'spd', stroke: colour('--speed'), width: 1.5,
          points: { show: false } },
      ],
      axes: [
        { stroke: text, grid: { stroke: grid, width: 1 }, ticks: { stroke: grid } },
        { scale: 'kg', size: 64, stroke: colour('--tension'), grid: { stroke: grid, width: 1 },
          ticks: { stroke: grid } },
        { scale: 'spd', side: 1, size: 64, stroke: colour('--speed'), grid: { show: false },
          ticks: { stroke: grid } },
      ],
      cursor: { drag: { x: false, y: false } },
      legend: { live: false },
    }, [[], [], []], box);
    // The width is learnt from the observer, so a frame never waits for a layout to read it.
    this.wanted = this.width;
    this.resize = new ResizeObserver(([entry]) => {
      this.wanted = Math.max(200, Math.floor(entry.contentRect.width));
    });
    this.resize.observe(box);
  }

  boxWidth() {
    return Math.max(200, Math.floor(this.box.clientWidth));
  }

  draw(winch) {
    if (this.wanted !== this.width) {
      this.width = this.wanted;
      this.plot.setSize({ width: this.width, height: 240 });
    }
    if (winch.trendVersion === this.drawn) return;
    this.drawn = winch.trendVersion;
    const trend = winch.trend;
    this.plot.setData([trend.t, trend.tension, trend.speed]);
  }

  destroy() {
    this.resize.disconnect();
    this.plot.destroy();
  }
}
