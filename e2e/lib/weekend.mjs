// A small race weekend placed relative to now, so the board has something to show:
// a briefing running, Free Practice 1 in 40 minutes, more sessions later and tomorrow.

const MIN = 60_000;
const white = '#ffffff';

export function weekendState(team = 'Scuderia Nord') {
  const first = Math.floor((Date.now() + 40 * MIN) / MIN) * MIN;
  const sessions = [
    [-45, 30, 1, 'Drivers briefing'],
    [0, 60, 0, 'Free Practice 1'],
    [150, 60, 0, 'Free Practice 2'],
    [270, 30, 1, 'Team debrief'],
    [1440, 45, 0, 'Qualifying'],
  ];
  const events = sessions.map(([at, length, type, name], i) => ({
    id: `0000000${i}`,
    name,
    startTime: first + at * MIN,
    duration: length * MIN,
    type,
  }));
  const colors = {
    background: '#000000', teamname: white, clock: white, nextName: white, nextCountdown: white,
    futureTrack: white, futureOrga: white, orgaBar: white, separators: white,
  };
  return { settings: { offset: 0, teamname: team, logoData: '', showLogo: false, colors }, events, timezone: 'UTC+1' };
}
