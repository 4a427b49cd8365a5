// Scheduling a recording of a channel by hand: title, local date and start
// time, duration in minutes.
import { useEffect, useState } from 'react';
import { api, errorText } from '../../api';
import { store } from '../../store/store';
import { channelOfDetail } from './channelOfDetail';
import { ModalWindow } from './ModalWindow';
import { durationMinutes, localDateText, localTimeText, scheduleSpan } from './scheduleTimes';

export function ScheduleRecordingDialog({ channel, onClose }: { channel: unknown; onClose: () => void }) {
  const target = channelOfDetail(channel);
  // Something that is not a channel opens nothing.
  const missing = target === null;
  useEffect(() => {
    if (missing) onClose();
  }, [missing, onClose]);
  if (!target) return null;
  return <ScheduleForm channelId={target.id} channelName={target.name} onClose={onClose} />;
}

function ScheduleForm({ channelId, channelName, onClose }: { channelId: string; channelName: string; onClose: () => void }) {
  const [opened] = useState(() => new Date());
  const [title, setTitle] = useState(channelName);
  const [date, setDate] = useState(() => localDateText(opened));
  const [time, setTime] = useState(() => localTimeText(opened));
  const [minutes, setMinutes] = useState('60');
  const [busy, setBusy] = useState(false);
  const span = scheduleSpan(date, time, durationMinutes(minutes));

  const submit = async () => {
    if (!span || busy) return;
    setBusy(true);
    try {
      await api.scheduleRecording(channelId, title, span.start, span.stop);
    } catch (e) {
      store.getState().toast('Enregistrement', errorText(e), 'error');
      setBusy(false);
      return;
    }
    const s = store.getState();
    s.toast('Enregistrement programmé', title, 'success');
    void s.reloadRecordings();
    onClose();
  };

  const footer = (
    <>
      <button className="btn" onClick={onClose}>
        Annuler
      </button>
      <button className="btn btn-primary" disabled={!span || busy} onClick={() => void submit()}>
        Programmer
      </button>
    </>
  );

  return (
    <ModalWindow screen="schedule-recording" size="sm" title="Programmer l'enregistrement" subtitle={channelName} onClose={onClose} footer={footer}>
      <form
        className="dialog-form"
        data-channel={channelId}
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label className="form-field">
          <span>Titre</span>
          <input value={title} onChange={(e) => setTitle(e.target.value)} />
        </label>
        <div className="form-row">
          <label className="form-field">
            <span>Date</span>
            <input type="date" value={date} required onChange={(e) => setDate(e.target.value)} />
          </label>
          <label className="form-field">
            <span>Heure de début</span>
            <input type="time" value={time} required onChange={(e) => setTime(e.target.value)} />
          </label>
        </div>
        <label className="form-field">
          <span>Durée (minutes)</span>
          <input type="number" min={1} step={1} value={minutes} onChange={(e) => setMinutes(e.target.value)} />
        </label>
        <button type="submit" hidden />
      </form>
    </ModalWindow>
  );
}
